#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace testsupport
{
// A fresh folder under the system's temporary directory, removed with everything in it.
class TempFolder
{
public:
    // mkdtemp, not a name that is free now: ctest runs many test processes at once, and two of
    // them picking the same free name would share (and delete) one folder.
    TempFolder() : folder(makeUniqueFolder()) {}
    ~TempFolder() { folder.deleteRecursively(false); }

    const juce::File& get() const { return folder; }
    juce::File child(const juce::String& path) const { return folder.getChildFile(path); }
    std::string path() const { return folder.getFullPathName().toStdString(); }

    // Writes a text file below the folder, making the folders on its way.
    juce::File write(const juce::String& relativePath, const juce::String& content) const
    {
        auto file = folder.getChildFile(relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(content, false, false, nullptr);
        return file;
    }

private:
    static juce::File makeUniqueFolder()
    {
        auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getChildFile("helmdeck-test-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        return juce::File(pattern);
    }

    juce::File folder;
};
} // namespace testsupport
