; SPDX-License-Identifier: MIT
; TRY count op path mode [start length]
;
; A DOS node trying something on a board file count times (hex), a second
; apart, until it goes through. op is O (open path with mode, the AL of
; INT 21h function 3Dh in hex), L (lock the region with function 5Ch, and
; unlock it at once), R or W (read or write length bytes at start, at most
; 200h, with a plain function 3Fh or 40h). Each attempt appends a line to
; TRY.LOG in the current directory: "00" when it went through, else the step
; that failed (O, L, R or W) and its error code, or S and the byte count of a
; short transfer. The exit code is 0 when the last attempt went through, else
; the error code (1 for a short transfer).
        org     100h

start:  mov     si, 81h
        call    read_hex
        jc      usage
        or      ax, ax
        jz      usage
        mov     [attempts], ax
        call    skip_blanks
        and     al, 0DFh
        mov     [op], al
        inc     si
        mov     di, path
        call    read_word
        call    read_hex
        jc      usage
        mov     [mode], al
        cmp     byte [op], 'O'
        je      attempt
        call    read_hex
        jc      usage
        mov     [region_start], ax
        mov     [region_start + 2], dx
        call    read_hex
        jc      usage
        mov     [region_length], ax
        mov     [region_length + 2], dx
        cmp     byte [op], 'L'
        je      attempt
        or      dx, dx
        jnz     usage
        cmp     ax, buffer_size
        ja      usage

attempt:
        call    try_once
        call    log_line
        cmp     byte [code], 0
        je      .done
        dec     word [attempts]
        jz      .done
        mov     cx, 18                  ; ticks in a second
.pause: push    cx
        call    wait_tick
        pop     cx
        loop    .pause
        jmp     attempt
.done:  mov     al, [code]
        jmp     exit_with

usage:  mov     al, 0FFh
        jmp     exit_with

; One attempt: sets line and code.
try_once:
        mov     di, line
        mov     ah, 3Dh
        mov     al, [mode]
        mov     dx, path
        int     21h
        jc      .open_failed
        mov     [handle], ax
        mov     al, [op]
        cmp     al, 'O'
        je      .went
        cmp     al, 'L'
        je      .lock
        mov     ax, 4200h
        mov     bx, [handle]
        mov     cx, [region_start + 2]
        mov     dx, [region_start]
        int     21h
        jc      .step_failed
        mov     ah, 3Fh
        cmp     byte [op], 'R'
        je      .move
        mov     ah, 40h
.move:  mov     bx, [handle]
        mov     cx, [region_length]
        mov     dx, buffer
        int     21h
        jc      .step_failed
        cmp     ax, [region_length]
        je      .went
        push    ax
        mov     byte [di], 'S'
        inc     di
        mov     al, ah
        call    put_hex_byte
        pop     ax
        call    put_hex_byte
        mov     byte [code], 1
        jmp     .close
.lock:  mov     ax, 5C00h
        call    region
        jc      .step_failed
        mov     ax, 5C01h
        call    region
.went:  mov     word [di], '00'
        add     di, 2
        mov     byte [code], 0
        jmp     .close
.step_failed:
        mov     cl, [op]
        call    .error
.close: mov     bx, [handle]
        mov     ah, 3Eh
        int     21h
        ret
.open_failed:
        mov     cl, 'O'
.error: mov     [di], cl
        inc     di
        mov     [code], al
        jmp     put_hex_byte

; The lock request in ax on the region asked for; di is kept.
region: push    di
        mov     bx, [handle]
        mov     cx, [region_start + 2]
        mov     dx, [region_start]
        mov     si, [region_length + 2]
        mov     di, [region_length]
        int     21h
        pop     di
        ret

; Appends the line at line (up to di) and a line end to TRY.LOG.
log_line:
        mov     word [di], 0A0Dh
        add     di, 2
        sub     di, line
        mov     [line_length], di
        mov     ax, 3D01h
        mov     dx, log_name
        int     21h
        jnc     .append
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .out
.append:
        mov     bx, ax
        mov     ax, 4202h
        xor     cx, cx
        xor     dx, dx
        int     21h
        mov     ah, 40h
        mov     cx, [line_length]
        mov     dx, line
        int     21h
        mov     ah, 3Eh
        int     21h
.out:   ret

%include "dosnode.inc"

buffer_size equ 200h

log_name:      db 'TRY.LOG', 0
attempts:      dw 0
op:            db 0
mode:          db 0
code:          db 0
handle:        dw 0
line_length:   dw 0
region_start:  dd 0
region_length: dd 0
line:          times 8 db 0
path:          times 128 db 0
buffer:        times buffer_size db 0
