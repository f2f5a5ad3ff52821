// Setting the file layer's last error (LastFileError, files.h) again: for a
// writer whose failure is followed by other file work of its own that meets
// errors of its own (an optional file read while the output is built), so
// that the failure is told with the reason it had.
#pragma once

// Makes the error the last one of this thread.
void SetLastFileError(int error);
