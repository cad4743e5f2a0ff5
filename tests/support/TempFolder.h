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

private:
    juce::File folder;
};
} // namespace testsupport
