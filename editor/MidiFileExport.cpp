/*
 * Turns MIDI bytes and a key text into a new .mid file in an export folder below the user's music
 * folder. The process environment is read into a plain struct, musicFolder derives an absolute
 * path from it and from the user's directory settings, and write takes that path, opens the export
 * folder and creates the file relative to the folder's descriptor. musicFolder only reads; folders
 * are created by write. Failures come back as text, and an empty path from musicFolder ends as an
 * error in write.
 */
#include "editor/MidiFileExport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace midifileexport
{
namespace
{
constexpr int maxKeyCharacters = 40;
constexpr int maxAttempts = 99;
const char* const exportFolderName = "Helmdeck";

juce::String environmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? juce::String::fromUTF8(value) : juce::String();
}

// The value of one `XDG_MUSIC_DIR="..."` line, with $HOME put in; empty when the line does not
// say a folder in the way the format allows.
juce::String musicDirValue(const juce::String& line, const juce::String& home)
{
    auto text = line.trim();
    if (!text.startsWith("XDG_MUSIC_DIR"))
        return {};
    // The name is 13 characters long. The rest must go on with an equals sign, so a longer name
    // with the same start, such as XDG_MUSIC_DIR2, is turned down by the next test.
    text = text.substring(13).trimStart();
    if (!text.startsWith("="))
        return {};
    text = text.substring(1).trim();
    // The length test stops a lone quote, which both starts and ends the text, from passing as a
    // quoted value.
    if (text.length() < 2 || !text.startsWith("\"") || !text.endsWith("\""))
        return {};
    text = text.substring(1, text.length() - 1);

    // Backslash escapes as the shell reads them inside double quotes.
    juce::String value;
    // An escaped character is taken literally and stepped over by the extra increment, while a
    // bare quote, which would end the value early, refuses the whole line.
    for (int i = 0; i < text.length(); ++i)
    {
        const auto c = text[i];
        if (c == '\\' && i + 1 < text.length())
            value += text[++i];
        else if (c == '"')
            return {};
        else
            value += c;
    }

    if (value == "$HOME")
        return home;
    // Cutting 5 characters removes $HOME and keeps the slash: $HOME/Music with home /home/u gives
    // /home/u/Music. Something like $HOMEDIR fits none of the tests and ends as empty.
    if (value.startsWith("$HOME/"))
        return home + value.substring(5);
    if (value.startsWith("/"))
        return value;
    return {};
}

juce::String withoutTrailingSlashes(juce::String path)
{
    // The length test keeps the root folder as a single slash.
    while (path.length() > 1 && path.endsWith("/"))
        path = path.dropLastCharacters(1);
    return path;
}

// Keeps only characters that cannot form a path, so the result holds no slash or dot. A dash is
// merely noted and gets written when a kept character follows, which joins runs and leaves none at
// either end: "C / Dorian " gives C-Dorian.
juce::String keyPart(const juce::String& key)
{
    juce::String out;
    bool dash = false;
    auto add = [&](juce::juce_wchar c)
    {
        if (c == '-')
        {
            dash = !out.isEmpty();
            return;
        }
        // A pending dash counts together with the character after it: at 39 characters a letter
        // still fits, but a dash and a letter would make 41. The dash then stays pending, so
        // nothing later is added either.
        if (out.length() + (dash ? 1 : 0) >= maxKeyCharacters)
            return;
        if (dash)
            out += '-';
        dash = false;
        out += c;
    };
    for (auto p = key.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#' ||
            c == '+')
            add(c);
        else if (c == 0x266d) // flat sign
            add('b');
        else if (c == 0x266f) // sharp sign
            add('#');
        else
            add('-');
    }
    return out.isEmpty() ? juce::String("progression") : out;
}

// Reads errno at the moment of the call, which is why openExportFolder builds its messages before
// it closes the base descriptor.
juce::String systemError()
{
    return juce::String::fromUTF8(std::strerror(errno));
}

juce::String twoDigits(int n)
{
    return juce::String(n).paddedLeft('0', 2);
}

// The folder, made when missing, opened without following a link in its last part.
int openExportFolder(const juce::String& musicFolderPath, juce::String& error)
{
    const juce::File music(musicFolderPath);
    if (!music.isDirectory() && !music.createDirectory().wasOk())
    {
        error = "cannot create " + musicFolderPath;
        return -1;
    }
    // The music folder itself may be a link, since this open follows it. The steps below go
    // through the descriptor, so the folder made and the folder opened have the same parent even
    // if the path is renamed meanwhile.
    const int base = ::open(musicFolderPath.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0)
    {
        error = "cannot open " + musicFolderPath + ": " + systemError();
        return -1;
    }
    // EEXIST is accepted whatever holds the name, because the open below takes only a real
    // directory.
    if (::mkdirat(base, exportFolderName, 0755) != 0 && errno != EEXIST)
    {
        error = "cannot create " + musicFolderPath + "/" + exportFolderName + ": " + systemError();
        ::close(base);
        return -1;
    }
    // Fails for a link or a plain file. On success the caller owns the returned descriptor and has
    // to close it.
    const int folder = ::openat(base, exportFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        error = musicFolderPath + "/" + exportFolderName + " is not a folder of its own: " + systemError();
    ::close(base);
    return folder;
}

bool writeAll(int fd, const std::vector<unsigned char>& bytes)
{
    // A single write may take fewer bytes than offered, so done advances by what was accepted and
    // the rest is offered again. An empty vector succeeds without a call.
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
} // namespace

Environment environmentOfProcess()
{
    Environment environment;
    environment.home = environmentText("HOME");
    // An empty HOME is treated like a missing one and replaced by the account's own folder.
    if (environment.home.isEmpty())
        if (const auto* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
            environment.home = juce::String::fromUTF8(entry->pw_dir);
    environment.xdgConfigHome = environmentText("XDG_CONFIG_HOME");
    return environment;
}

namespace
{
constexpr size_t maxUserDirsBytes = 64 * 1024;

// The text of user-dirs.dirs, or why it is not read (empty when there is no such file). Opened
// without following a link and without waiting for a writer (a FIFO), then checked on the open
// descriptor, so what is read is what was checked; at most 64 KiB are read whatever it says.
std::optional<std::string> readUserDirs(const juce::String& path, juce::String& why)
{
    const int fd = ::open(path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        // A missing file, or a missing folder on the way to it, is an ordinary case, so why stays
        // empty.
        if (errno != ENOENT && errno != ENOTDIR)
            why = path + (errno == ELOOP ? " is a link" : " cannot be opened: " + systemError());
        return std::nullopt;
    }
    struct stat status
    {
    };
    std::optional<std::string> text;
    if (::fstat(fd, &status) != 0)
        why = path + " cannot be examined: " + systemError();
    else if (!S_ISREG(status.st_mode))
        why = path + " is not a regular file";
    else if (status.st_uid != ::geteuid())
        why = path + " belongs to another user";
    else if (static_cast<unsigned long long>(status.st_size) > maxUserDirsBytes)
        why = path + " is larger than 64 KiB";
    else
    {
        // One byte more than the limit, so that a file which grew after fstat shows itself: 65537
        // bytes read is too large, 65536 is still accepted.
        std::string bytes(maxUserDirsBytes + 1, '\0');
        size_t got = 0;
        while (got < bytes.size())
        {
            const auto n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        if (got > maxUserDirsBytes)
            why = path + " is larger than 64 KiB";
        else
            text = bytes.substr(0, got);
    }
    ::close(fd);
    return text;
}
} // namespace

juce::String musicFolder(const Environment& environment, juce::String* refused)
{
    const auto home = withoutTrailingSlashes(environment.home);
    // An empty or relative home gives the empty path that write refuses.
    if (!home.startsWith("/"))
        return {};
    const auto fallback = home + "/Music";

    const auto configHome =
        environment.xdgConfigHome.startsWith("/") ? environment.xdgConfigHome : home + "/.config";
    juce::String why;
    const auto text = readUserDirs(withoutTrailingSlashes(configHome) + "/user-dirs.dirs", why);
    if (!text)
    {
        // This clears refused when the file simply does not exist. On the other ways out of this
        // function it is left as it was.
        if (refused != nullptr)
            *refused = why;
        return fallback;
    }

    juce::String chosen;
    juce::StringArray lines;
    lines.addLines(juce::String::fromUTF8(text->data(), static_cast<int>(text->size())));
    // A line that yields no value leaves an earlier choice standing.
    for (const auto& line : lines)
        if (!line.trimStart().startsWith("#"))
            if (const auto value = musicDirValue(line, home); value.isNotEmpty())
                chosen = value; // the shell would keep the last one
    chosen = withoutTrailingSlashes(chosen);
    // A value of $HOME/ has become the home path plus a slash and lost the slash again just above,
    // so it matches home here.
    if (chosen.isEmpty() || chosen == home)
        return fallback;
    return chosen;
}

juce::String fileName(const juce::String& key, const juce::Time& when, int attempt)
{
    // juce::Time counts months from 0, so December arrives as 11 and is written as 12.
    auto name = keyPart(key) + "_" + juce::String(when.getYear()) + "-" + twoDigits(when.getMonth() + 1) +
                "-" + twoDigits(when.getDayOfMonth()) + "_" + twoDigits(when.getHours()) + "-" +
                twoDigits(when.getMinutes()) + "-" + twoDigits(when.getSeconds());
    if (attempt > 1)
        name += "_" + juce::String(attempt);
    return name + ".mid";
}

Written write(const juce::String& musicFolderPath, const juce::String& key, const juce::Time& when,
              const std::vector<unsigned char>& bytes)
{
    Written result;
    if (!musicFolderPath.startsWith("/"))
    {
        result.error = "no music folder (no home folder)";
        return result;
    }
    const int folder = openExportFolder(musicFolderPath, result.error);
    if (folder < 0)
        return result;

    for (int attempt = 1; attempt <= maxAttempts; ++attempt)
    {
        const auto name = fileName(key, when, attempt);
        // O_EXCL makes testing for the name and creating it one step, so two exports in the same
        // second cannot get the same file. Only EEXIST moves on to another name.
        const int fd =
            ::openat(folder, name.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
        {
            result.error = "cannot create " + name + ": " + systemError();
            break;
        }
        const bool written = writeAll(fd, bytes);
        // Some file systems report a failed write only on close, so both results must be good
        // before the file counts as saved.
        const bool closed = ::close(fd) == 0;
        if (!written || !closed)
        {
            // O_EXCL proves that this call created the file, so removing a half-written one cannot
            // hit an older export.
            result.error = "cannot write " + name + ": " + systemError();
            ::unlinkat(folder, name.toRawUTF8(), 0);
            break;
        }
        result.saved = true;
        result.path = musicFolderPath + "/" + exportFolderName + "/" + name;
        break;
    }
    // With no error text by now, all 99 attempts met a taken name, as the other failures set their
    // own message.
    if (!result.saved && result.error.isEmpty())
        result.error = "every name for this key and second is taken";
    ::close(folder);
    return result;
}
} // namespace midifileexport
