#pragma once

#include <juce_core/juce_core.h>

namespace testsupport
{
// A fresh folder under the system's temporary directory, removed with everything in it.
class TempFolder
{
public:
    TempFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("helmdeck-test", "", false))
    {
        folder.createDirectory();
    }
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
    juce::File folder;
};
} // namespace testsupport
