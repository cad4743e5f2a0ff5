#pragma once

#include <memory>
#include <string>

// The view's drag source: the page says a drag has begun on the progression or a step and hands
// over its MIDI file ("dragMidiFile", the same payload as "saveMidiFile"); the view writes the
// file where only this user can read it (webview/DragFile) and starts a GTK drag that offers it
// as text/uri-list, and its bytes as audio/midi and application/x-midi. GTK's main loop only.
class DragSource
{
public:
    DragSource();
    ~DragSource(); // removes the drag's file

    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;

    // The page's message. A drag begins only while the pointer's first button is still held (the
    // page's gesture), and only one at a time; anything else is logged and left.
    void start(const std::string& data);

    struct Native;

private:
    std::unique_ptr<Native> native;
};
