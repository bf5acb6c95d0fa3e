// SPDX-License-Identifier: MIT
// The one list of the Windows calls the platform layer makes. The table in
// system_calls.h and its real entries are made from it, so a call is added
// or removed here and nowhere else.
//
// Each line is CORVALE_SYSTEM_CALL(name, result, (parameters), real), where
// real is the Windows function or a plain wrapper of it. A file that needs
// the list defines CORVALE_SYSTEM_CALL, includes this file, and gets the
// macro undefined again at its end.
//
// No include guard: the list is read once for every use.

// Board and text files. Every handle is opened for overlapped transfers, so
// that a region lock can be waited for with a deadline.
CORVALE_SYSTEM_CALL(create_file, HANDLE,
                    (LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                     DWORD flags, HANDLE template_file),
                    ::CreateFileW)
CORVALE_SYSTEM_CALL(close_handle, BOOL, (HANDLE handle), ::CloseHandle)
CORVALE_SYSTEM_CALL(read_file, BOOL, (HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped),
                    ::ReadFile)
CORVALE_SYSTEM_CALL(write_file, BOOL,
                    (HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped), ::WriteFile)
CORVALE_SYSTEM_CALL(get_overlapped_result, BOOL, (HANDLE file, LPOVERLAPPED overlapped, LPDWORD moved, BOOL wait),
                    ::GetOverlappedResult)
CORVALE_SYSTEM_CALL(get_file_size, BOOL, (HANDLE file, PLARGE_INTEGER size), ::GetFileSizeEx)
CORVALE_SYSTEM_CALL(get_file_type, DWORD, (HANDLE file), ::GetFileType)
CORVALE_SYSTEM_CALL(set_file_information, BOOL,
                    (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size),
                    ::SetFileInformationByHandle)
CORVALE_SYSTEM_CALL(get_file_time, BOOL, (HANDLE file, LPFILETIME created, LPFILETIME accessed, LPFILETIME written),
                    ::GetFileTime)
CORVALE_SYSTEM_CALL(set_file_time, BOOL,
                    (HANDLE file, const FILETIME* created, const FILETIME* accessed, const FILETIME* written),
                    ::SetFileTime)

// Region locks, and the wait for one.
CORVALE_SYSTEM_CALL(lock_file, BOOL,
                    (HANDLE file, DWORD flags, DWORD reserved, DWORD length_low, DWORD length_high,
                     LPOVERLAPPED overlapped),
                    ::LockFileEx)
CORVALE_SYSTEM_CALL(unlock_file, BOOL,
                    (HANDLE file, DWORD reserved, DWORD length_low, DWORD length_high, LPOVERLAPPED overlapped),
                    ::UnlockFileEx)
CORVALE_SYSTEM_CALL(cancel_io, BOOL, (HANDLE file, LPOVERLAPPED overlapped), ::CancelIoEx)
CORVALE_SYSTEM_CALL(create_event, HANDLE,
                    (LPSECURITY_ATTRIBUTES security, BOOL manual_reset, BOOL initially_set, LPCWSTR name),
                    ::CreateEventW)
CORVALE_SYSTEM_CALL(set_event, BOOL, (HANDLE event), ::SetEvent)
CORVALE_SYSTEM_CALL(wait_for_objects, DWORD, (DWORD count, const HANDLE* objects, BOOL all, DWORD milliseconds),
                    ::WaitForMultipleObjects)
// Who else has a file open, for the notice of a long wait: the Restart
// Manager's session over the one file.
CORVALE_SYSTEM_CALL(rm_start_session, DWORD, (DWORD * session, DWORD flags, WCHAR* key), ::RmStartSession)
CORVALE_SYSTEM_CALL(rm_register_resources, DWORD,
                    (DWORD session, UINT files, LPCWSTR* names, UINT applications, RM_UNIQUE_PROCESS* processes,
                     UINT services, LPCWSTR* service_names),
                    ::RmRegisterResources)
CORVALE_SYSTEM_CALL(rm_get_list, DWORD,
                    (DWORD session, UINT* needed, UINT* count, RM_PROCESS_INFO* processes, LPDWORD reasons),
                    ::RmGetList)
CORVALE_SYSTEM_CALL(rm_end_session, DWORD, (DWORD session), ::RmEndSession)

// Whether this is Wine, whose lock requests never complete in the
// background: ntdll's exports tell.
CORVALE_SYSTEM_CALL(get_module_handle, HMODULE, (LPCWSTR name), ::GetModuleHandleW)
CORVALE_SYSTEM_CALL(get_proc_address, FARPROC, (HMODULE module, LPCSTR name), ::GetProcAddress)

// Names and directories.
CORVALE_SYSTEM_CALL(get_file_attributes, BOOL, (LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information),
                    ::GetFileAttributesExW)
CORVALE_SYSTEM_CALL(get_full_path_name, DWORD, (LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* file_part),
                    ::GetFullPathNameW)
CORVALE_SYSTEM_CALL(get_current_directory, DWORD, (DWORD size, LPWSTR buffer), ::GetCurrentDirectoryW)
CORVALE_SYSTEM_CALL(set_current_directory, BOOL, (LPCWSTR path), ::SetCurrentDirectoryW)
CORVALE_SYSTEM_CALL(get_volume_path_name, BOOL, (LPCWSTR path, LPWSTR volume, DWORD size), ::GetVolumePathNameW)
CORVALE_SYSTEM_CALL(get_drive_type, UINT, (LPCWSTR root), ::GetDriveTypeW)
// The directories and files the sample board makes from nothing, and the
// look into a directory that it must find empty.
CORVALE_SYSTEM_CALL(create_directory, BOOL, (LPCWSTR path, LPSECURITY_ATTRIBUTES security), ::CreateDirectoryW)
CORVALE_SYSTEM_CALL(find_first_file, HANDLE, (LPCWSTR pattern, LPWIN32_FIND_DATAW found), ::FindFirstFileW)
CORVALE_SYSTEM_CALL(find_next_file, BOOL, (HANDLE search, LPWIN32_FIND_DATAW found), ::FindNextFileW)
CORVALE_SYSTEM_CALL(find_close, BOOL, (HANDLE search), ::FindClose)

// What the dry run asks of the disks the files a posting writes are on: the
// room this user may take, and the cluster it is taken in.
CORVALE_SYSTEM_CALL(get_disk_free_space, BOOL,
                    (LPCWSTR directory, PULARGE_INTEGER free_to_caller, PULARGE_INTEGER total, PULARGE_INTEGER free),
                    ::GetDiskFreeSpaceExW)
CORVALE_SYSTEM_CALL(get_disk_geometry, BOOL,
                    (LPCWSTR root, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector, LPDWORD free_clusters,
                     LPDWORD clusters),
                    ::GetDiskFreeSpaceW)

// A file written whole (the account of a run): flushed to the disk, then
// moved over the old one.
CORVALE_SYSTEM_CALL(flush_file_buffers, BOOL, (HANDLE file), ::FlushFileBuffers)
CORVALE_SYSTEM_CALL(move_file, BOOL, (LPCWSTR from, LPCWSTR to, DWORD flags), ::MoveFileExW)
CORVALE_SYSTEM_CALL(delete_file, BOOL, (LPCWSTR path), ::DeleteFileW)

// The environment's locale, which names the terminal's character set.
CORVALE_SYSTEM_CALL(get_environment, char*, (const char* name), ::getenv)

// Waiting, the clock and the console.
CORVALE_SYSTEM_CALL(sleep, void, (DWORD milliseconds), ::Sleep)
CORVALE_SYSTEM_CALL(get_system_time, void, (LPFILETIME now), ::GetSystemTimeAsFileTime)
CORVALE_SYSTEM_CALL(to_local_time, BOOL,
                    (const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universal, LPSYSTEMTIME local),
                    ::SystemTimeToTzSpecificLocalTime)
CORVALE_SYSTEM_CALL(to_universal_time, BOOL,
                    (const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local, LPSYSTEMTIME universal),
                    ::TzSpecificLocalTimeToSystemTime)
CORVALE_SYSTEM_CALL(query_performance_counter, BOOL, (LARGE_INTEGER * count), ::QueryPerformanceCounter)
CORVALE_SYSTEM_CALL(query_performance_frequency, BOOL, (LARGE_INTEGER * frequency), ::QueryPerformanceFrequency)
CORVALE_SYSTEM_CALL(get_current_process_id, DWORD, (), ::GetCurrentProcessId)
CORVALE_SYSTEM_CALL(get_std_handle, HANDLE, (DWORD which), ::GetStdHandle)
CORVALE_SYSTEM_CALL(get_console_mode, BOOL, (HANDLE console, LPDWORD mode), ::GetConsoleMode)
CORVALE_SYSTEM_CALL(write_console, BOOL,
                    (HANDLE console, const VOID* text, DWORD count, LPDWORD written, LPVOID reserved), ::WriteConsoleW)
CORVALE_SYSTEM_CALL(get_console_output_cp, UINT, (), ::GetConsoleOutputCP)
CORVALE_SYSTEM_CALL(get_screen_buffer_info, BOOL, (HANDLE console, PCONSOLE_SCREEN_BUFFER_INFO information),
                    ::GetConsoleScreenBufferInfo)
CORVALE_SYSTEM_CALL(fill_console_characters, BOOL,
                    (HANDLE console, WCHAR character, DWORD count, COORD start, LPDWORD written),
                    ::FillConsoleOutputCharacterW)
CORVALE_SYSTEM_CALL(fill_console_attributes, BOOL,
                    (HANDLE console, WORD attribute, DWORD count, COORD start, LPDWORD written),
                    ::FillConsoleOutputAttribute)
CORVALE_SYSTEM_CALL(set_cursor_position, BOOL, (HANDLE console, COORD position), ::SetConsoleCursorPosition)
// Ctrl-C, Ctrl-Break and the console's close.
CORVALE_SYSTEM_CALL(set_console_ctrl_handler, BOOL, (PHANDLER_ROUTINE handler, BOOL add), ::SetConsoleCtrlHandler)
// A program that only reads the board ends at once on a stop request.
CORVALE_SYSTEM_CALL(exit_process, void, (UINT code), ::ExitProcess)

#undef CORVALE_SYSTEM_CALL
