; SPDX-License-Identifier: MIT
; HOLD path mode [start length [X]]
;
; A DOS node holding a board file: opens path with mode (the AL of INT 21h
; function 3Dh, access and sharing mode, in hex) and, when start and length
; are given (hex), locks that region with function 5Ch. With X it then opens
; a second handle on the file and closes it, as a program that reopens a file
; it holds would. It writes HELD.FLG to the current directory: "00" when all
; went through, else "O" or "L" and the error code of the open or the lock.
; Then it waits until GO.FLG exists, unlocks, closes and exits with code 0.
; A failure exits at once with the error code.
        org     100h

start:  mov     si, 81h
        mov     di, path
        call    read_word
        call    read_hex
        jc      usage
        mov     [mode], al
        call    read_hex
        jc      .open
        mov     [lock_start], ax
        mov     [lock_start + 2], dx
        call    read_hex
        jc      usage
        mov     [lock_length], ax
        mov     [lock_length + 2], dx
        mov     byte [locking], 1
        call    skip_blanks
        and     al, 0DFh
        cmp     al, 'X'
        jne     .open
        mov     byte [reopen], 1

.open:  mov     ah, 3Dh
        mov     al, [mode]
        mov     dx, path
        int     21h
        mov     byte [what], 'O'
        jc      failed
        mov     [handle], ax
        cmp     byte [locking], 0
        je      .held
        mov     ax, 5C00h
        call    region
        mov     byte [what], 'L'
        jc      failed
        cmp     byte [reopen], 0
        je      .held
        mov     ax, 3D00h | 40h         ; read-only, deny none
        mov     dx, path
        int     21h
        mov     byte [what], 'X'
        jc      failed
        mov     bx, ax
        mov     ah, 3Eh
        int     21h

.held:  mov     word [answer], '00'
        mov     cx, 2
        call    say
.wait:  call    wait_tick
        mov     dx, go_flag
        call    file_exists
        jc      .wait
        cmp     byte [locking], 0
        je      .close
        mov     ax, 5C01h
        call    region
.close: mov     bx, [handle]
        mov     ah, 3Eh
        int     21h
        xor     al, al
        jmp     exit_with

; The lock request in ax on the region asked for.
region: mov     bx, [handle]
        mov     cx, [lock_start + 2]
        mov     dx, [lock_start]
        mov     si, [lock_length + 2]
        mov     di, [lock_length]
        int     21h
        ret

failed: push    ax
        mov     di, answer
        mov     cl, [what]
        mov     [di], cl
        inc     di
        call    put_hex_byte
        mov     cx, 3
        call    say
        pop     ax
        jmp     exit_with

usage:  mov     al, 0FFh
        jmp     exit_with

; Writes the cx bytes at answer to HELD.FLG.
say:    mov     dx, held_flag
        mov     bp, answer
        jmp     write_flag

%include "dosnode.inc"

held_flag:   db 'HELD.FLG', 0
go_flag:     db 'GO.FLG', 0
mode:        db 0
locking:     db 0
reopen:      db 0
what:        db 0
handle:      dw 0
lock_start:  dd 0
lock_length: dd 0
answer:      times 4 db 0
path:        times 128 db 0
