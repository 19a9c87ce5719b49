// Fuzz target of the semihosting file names: whatever name the target sends, nothing outside the root folder opens.
#include "device/SemiHostPath.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString g_root;
std::string g_outside;
std::string g_base;

int RemoveEntry(const char *path, const struct stat *, int, FTW *)
{
    return remove(path);
}

// The files the inputs created go with the run.
void RemoveTree()
{
    if (!g_base.empty())
        (void)nftw(g_base.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);   // nothing to do about a leftover
}

bool MakeTree()
{
    char base[] = "/tmp/tavix_shfuzz_XXXXXX";
    if (!mkdtemp(base))
        return false;
    g_base = base;
    atexit(RemoveTree);
    const std::string b = base;
    g_outside = b + "/outside";
    const std::string root = b + "/root";
    g_root = QString::fromStdString(root);
    if (mkdir(root.c_str(), 0700) != 0 || mkdir((root + "/sub").c_str(), 0700) != 0
        || mkdir(g_outside.c_str(), 0700) != 0)
        return false;
    const int fd = open((g_outside + "/secret").c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0 || write(fd, "secret", 6) != 6)
        return false;
    close(fd);
    return symlink(g_outside.c_str(), (root + "/link_out").c_str()) == 0
           && symlink("sub", (root + "/link_in").c_str()) == 0
           && symlink((g_outside + "/secret").c_str(), (root + "/secret_link").c_str()) == 0
           && symlink("../outside", (root + "/rel_out").c_str()) == 0;
}

// The folder outside holds only its one file, unchanged.
bool OutsideUntouched()
{
    DIR *d = opendir(g_outside.c_str());
    if (!d)
        return false;
    int entries = 0;
    while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            entries++;
    closedir(d);
    struct stat st {};
    return entries == 1 && stat((g_outside + "/secret").c_str(), &st) == 0 && st.st_size == 6;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!MakeTree())
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 512)
        return 0;
    // First byte: the mode (low bits) and which resolution runs (top bit).
    SemiHostPath::UseComponentWalkForTest(data[0] & 0x80);
    const unsigned mode = data[0] & 0x0F;
    const QByteArray name(reinterpret_cast<const char *>(data + 1), int(size - 1));
    int err = 0;
    const int fd = SemiHostPath::OpenBeneath(g_root, name, mode, &err);
    if (fd >= 0) {
        char path[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
        close(fd);
        if (n <= 0)
            abort();
        path[n] = 0;
        const std::string inside = g_root.toStdString() + "/";
        if (strncmp(path, inside.c_str(), inside.size()) != 0)
            abort();   // a file outside the root was opened
    }
    if (!OutsideUntouched())
        abort();
    return 0;
}
