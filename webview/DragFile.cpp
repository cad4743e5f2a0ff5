/*
 * Keeps one MIDI file at a time on disk for a drag, inside two nested private folders.
 * DragFiles::write opens the base folder, then the process's folder relative to that descriptor,
 * and creates the file relative to the second, so each step works in the folder that was checked.
 * `current` carries the last file's name from one write to the next, which removes it. Writing
 * reports failures as text in the result, while cleanup drops them.
 */
#include "webview/DragFile.h"

#include "webview/PagePayloads.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dragfile
{
namespace
{
constexpr int maxLabelCharacters = 60;

juce::String systemError()
{
    return juce::String::fromUTF8(std::strerror(errno));
}

// A folder of ours that no one else may enter, made when missing, opened without following a
// link in its last part and checked on the open descriptor. -1 and why, when it is not.
int openPrivateFolder(int parentFd, const juce::String& name, const juce::String& shownAs, bool create,
                      juce::String& error)
{
    // EEXIST is no failure, because the checks below decide whether the folder found there may be
    // used. Only the last part of the path is made, so its parent must exist.
    if (create && ::mkdirat(parentFd, name.toRawUTF8(), 0700) != 0 && errno != EEXIST)
    {
        error = "cannot create " + shownAs + ": " + systemError();
        return -1;
    }
    const int fd = ::openat(parentFd, name.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        error = shownAs + (errno == ELOOP || errno == ENOTDIR ? " is not a folder of its own"
                                                              : " cannot be opened: " + systemError());
        return -1;
    }
    struct stat status
    {
    };
    // The mask picks out the group and other bits: 0700 & 077 is 0 and passes, 0750 & 077 is 050
    // and is refused.
    if (::fstat(fd, &status) != 0)
        error = shownAs + " cannot be examined: " + systemError();
    else if (status.st_uid != ::geteuid())
        error = shownAs + " belongs to another user";
    else if ((status.st_mode & 077) != 0)
        error = shownAs + " is open to other users";
    else
        return fd;
    ::close(fd);
    return -1;
}

// A single write may take fewer bytes than it was offered, so the loop goes on from `done` until
// none are left.
bool writeAll(int fd, const std::vector<unsigned char>& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// At most nine digits, so 999999999 is the largest name accepted and atoi cannot overflow an int.
bool isProcessFolderName(const char* name)
{
    if (*name == '\0' || std::strlen(name) > 9)
        return false;
    for (const char* c = name; *c != '\0'; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

// A process's folder and the files in it (only drag files are ever put there); a folder that is
// not ours, or a link, is left alone.
void removeProcessFolder(int baseFd, const char* name)
{
    juce::String ignored;
    const int fd = openPrivateFolder(baseFd, name, name, false, ignored);
    if (fd < 0)
        return;
    // The stream takes over fd, which stays usable for unlinkat until closedir. Without the
    // remove-directory flag unlinkat leaves subfolders alone, and one left inside makes the final
    // removal of the folder fail.
    if (DIR* entries = ::fdopendir(fd))
    {
        while (const auto* entry = ::readdir(entries))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ::unlinkat(fd, entry->d_name, 0);
        ::closedir(entries); // closes fd
    }
    else
        ::close(fd);
    ::unlinkat(baseFd, name, AT_REMOVEDIR);
}
} // namespace

juce::String baseFolder(const juce::String& runtimeDirectory, unsigned userId)
{
    auto runtime = runtimeDirectory;
    // "/run/user/1000//" becomes "/run/user/1000"; an empty or relative path, or "/" alone, ends
    // up under /tmp.
    while (runtime.length() > 1 && runtime.endsWith("/"))
        runtime = runtime.dropLastCharacters(1);
    if (runtime.startsWith("/") && runtime != "/")
        return runtime + "/helmdeck-drag";
    return "/tmp/helmdeck-drag-" + juce::String(userId);
}

juce::String baseFolderOfProcess()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return baseFolder(runtime != nullptr ? juce::String::fromUTF8(runtime) : juce::String(),
                      static_cast<unsigned>(::getuid()));
}

juce::String fileName(const juce::String& label)
{
    juce::String out;
    int kept = 0;
    // Each character read adds exactly one to the output, so `kept` is also its length and tells
    // whether a '.' would come first. "B♭/C" gives "Helmdeck Bb-C.mid"; turning '/' into '-' keeps
    // the name inside its folder.
    for (auto p = label.trim().getCharPointer(); !p.isEmpty() && kept < maxLabelCharacters; ++kept)
    {
        const auto c = p.getAndAdvance();
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
            c == '#' || c == '+' || c == '(' || c == ')' || c == '-' || (c == '.' && kept > 0))
            out += c;
        else if (c == 0x266d) // flat sign
            out += 'b';
        else if (c == 0x266f) // sharp sign
            out += '#';
        else
            out += '-';
    }
    // Cutting at the limit can leave a space at the end.
    out = out.trim();
    return out.isEmpty() ? juce::String("Helmdeck.mid") : "Helmdeck " + out + ".mid";
}

DragFiles::DragFiles(juce::String baseFolderPath, int processId)
    : base(std::move(baseFolderPath)), ownFolder(base + "/" + juce::String(processId)), pid(processId)
{
}

DragFiles::~DragFiles()
{
    removeAll();
}

void DragFiles::removeEndedProcessesFolders(int baseFd)
{
    // closedir closes the descriptor it was given, and the caller still needs baseFd, so the
    // listing runs on a duplicate.
    const int listFd = ::dup(baseFd);
    DIR* entries = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (entries == nullptr)
    {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    // Names are collected first, so no folder is removed while the listing is still being read.
    juce::StringArray ended;
    while (const auto* entry = ::readdir(entries))
        if (isProcessFolderName(entry->d_name))
        {
            const int other = std::atoi(entry->d_name);
            // Signal 0 only probes. ESRCH means no such process, whereas EPERM means one is
            // running under another user, so its folder stays.
            if (other != pid && other > 0 && ::kill(other, 0) != 0 && errno == ESRCH)
                ended.add(entry->d_name);
        }
    ::closedir(entries);
    for (const auto& name : ended)
        removeProcessFolder(baseFd, name.toRawUTF8());
}

DragFiles::Written DragFiles::write(const juce::String& label, const std::vector<unsigned char>& bytes)
{
    Written result;
    if (bytes.size() > pagepayloads::maxMidiFileBytes)
    {
        result.error =
            "the file is too large (at most " + juce::String(pagepayloads::maxMidiFileBytes) + " bytes)";
        return result;
    }
    // A relative base would be resolved against the host's working directory.
    if (!base.startsWith("/"))
    {
        result.error = "no folder for drag files";
        return result;
    }
    const int baseFd = openPrivateFolder(AT_FDCWD, base, base, true, result.error);
    if (baseFd < 0)
        return result;
    if (!sweptOnce)
    {
        sweptOnce = true;
        removeEndedProcessesFolders(baseFd);
    }
    const int folder = openPrivateFolder(baseFd, juce::String(pid), ownFolder, true, result.error);
    ::close(baseFd);
    if (folder < 0)
        return result;

    // The drop the previous file was for is over: a new drag starts only once it has ended.
    if (current.isNotEmpty())
        ::unlinkat(folder, current.toRawUTF8(), 0);
    current.clear();

    const auto name = fileName(label);
    // O_EXCL below fails on any existing file, so a leftover of the same name goes first; ENOENT
    // is the usual case.
    if (::unlinkat(folder, name.toRawUTF8(), 0) != 0 && errno != ENOENT)
    {
        result.error = "cannot replace " + name + ": " + systemError();
        ::close(folder);
        return result;
    }
    const int fd =
        ::openat(folder, name.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        result.error = "cannot create " + name + ": " + systemError();
    else
    {
        const bool written = writeAll(fd, bytes);
        // close can report a delayed write error, so its result counts too.
        const bool closed = ::close(fd) == 0;
        if (written && closed)
        {
            current = name;
            result.saved = true;
            result.path = ownFolder + "/" + name;
        }
        else
        {
            result.error = "cannot write " + name + ": " + systemError();
            ::unlinkat(folder, name.toRawUTF8(), 0);
        }
    }
    ::close(folder);
    return result;
}

void DragFiles::removeAll()
{
    // The name can be forgotten because the whole folder is emptied below; a later write makes the
    // folder again.
    current.clear();
    if (!base.startsWith("/"))
        return;
    juce::String ignored;
    const int baseFd = openPrivateFolder(AT_FDCWD, base, base, false, ignored);
    if (baseFd < 0)
        return;
    removeProcessFolder(baseFd, juce::String(pid).toRawUTF8());
    ::close(baseFd);
}
} // namespace dragfile
