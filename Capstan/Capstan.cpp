// Capstan: replaces the text of one file with an include-guard block whose
// macro is made from that text.
//
//   Capstan FILE
//
// The main program writes the text of its edit area into FILE, runs this tool
// and reads FILE back, so the text "my_header.h" turns into
//
//   #ifndef MY_HEADER_H
//   #define  MY_HEADER_H
//   #endif
//
// with CR LF line ends, as the edit area expects. Exit status 0 after the
// rewrite, -1 when the argument count is wrong or FILE cannot be read or
// replaced; FILE is then left as it was.

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Capstan/IncludeGuard.h"

namespace {

constexpr int kFailure = -1;

struct SourceFile {
    std::string bytes;
    mode_t permissions = 0;
};

bool ReadAll(int fd, std::string& bytes)
{
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.append(chunk, static_cast<size_t>(got));
    }
}

// Only a regular file is taken: a folder, a device or a pipe has no text to
// replace. O_NONBLOCK keeps a pipe from blocking the open before it is refused.
bool ReadSourceFile(const char* path, SourceFile& file)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0;
    if (ok && !S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ok = false;
    }
    ok = ok && ReadAll(fd, file.bytes);
    const int readError = errno;
    close(fd);
    errno = readError;
    file.permissions = info.st_mode & 07777;
    return ok;
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// The new content goes to a fresh temporary file beside the original, which
// is renamed over it only after a checked write; any failure removes the
// temporary file and leaves the original untouched. The temporary name is
// unique and created exclusively, so no existing file or link is written
// through.
bool ReplaceContent(const char* path, const std::string& content, mode_t permissions)
{
    std::string temporary = std::string(path) + ".tempXXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, permissions) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    ok = ok && rename(temporary.c_str(), path) == 0;
    if (!ok) {
        const int error = errno;
        unlink(temporary.c_str());
        errno = error;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: Capstan FILE\n", stderr);
        return kFailure;
    }
    // Which bytes form a character depends on the user's code set.
    std::setlocale(LC_CTYPE, "");
    const char* path = argv[1];
    SourceFile file;
    if (!ReadSourceFile(path, file)
        || !ReplaceContent(path, capstan::IncludeGuardBlock(file.bytes), file.permissions)) {
        std::fprintf(stderr, "Capstan: %s: %s\n", path, std::strerror(errno));
        return kFailure;
    }
    return 0;
}
