/*
 * Turns a page message carrying a MIDI file into a GTK drag. start() checks the payload, writes
 * the file and keeps its URI and bytes in Native; GTK asks for them later, through onDataGet, when
 * a target wants the data. The dragging flag spans the time from a successful begin to onEnd, and
 * while it is set a new message cannot replace what the current drag offers.
 */
#include "viewprocess/DragSource.h"

#include "diagnostics/BridgeLog.h"
#include "webview/DragFile.h"
#include "webview/PagePayloads.h"

#include <vector>

#include <unistd.h>

// GTK last: its X11 headers' macros would break JUCE.
#include <gtk/gtk.h>

namespace
{
// The number registered with each target in start(); GTK hands it back to onDataGet, which picks
// the form of its answer by it. Both MIDI type names share midiBytes.
enum TargetInfo : guint
{
    uriList = 0,
    midiBytes = 1,
};
} // namespace

struct DragSource::Native
{
    // A widget of its own as the drag's source: the web view answers drags of its own.
    GtkWidget* source = gtk_invisible_new();
    dragfile::DragFiles files{dragfile::baseFolderOfProcess(), static_cast<int>(::getpid())};
    std::vector<unsigned char> bytes;
    std::string uri;
    bool dragging = false;

    Native()
    {
        // This reference keeps the widget's memory valid through gtk_widget_destroy, until the
        // unref that ends the destructor.
        g_object_ref_sink(source);
        g_signal_connect(source, "drag-data-get", G_CALLBACK(onDataGet), this);
        g_signal_connect(source, "drag-end", G_CALLBACK(onEnd), this);
    }

    ~Native()
    {
        // The handlers carry this object as their data, so they go first: destroying the widget
        // must not call back into it.
        g_signal_handlers_disconnect_by_data(source, this);
        gtk_widget_destroy(source);
        g_object_unref(source);
    }

    // Asks for the pointer's state at this moment, as the page's message arrives some time after
    // the press. Without a display, seat or pointer the answer is no, and start() refuses.
    static bool firstButtonHeld()
    {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer == nullptr)
            return false;
        GdkModifierType mask{};
        gdk_device_get_state(pointer, gdk_screen_get_root_window(gdk_display_get_default_screen(display)),
                             nullptr, &mask);
        return (mask & GDK_BUTTON1_MASK) != 0;
    }

    void start(const std::string& data)
    {
        using Kind = pagepayloads::MidiFilePayload::Kind;
        auto payload =
            pagepayloads::parseMidiFile(juce::String::fromUTF8(data.data(), static_cast<int>(data.size())));
        if (payload.kind != Kind::file)
        {
            diagLog("dragMidiFile refused: %s", payload.kind == Kind::tooLarge ? "the file is too large"
                                                : payload.kind == Kind::badBytes
                                                    ? "the bytes are not a MIDI file"
                                                    : "the key is not a short text");
            return;
        }
        // Tested before the file is written and before uri and bytes change, since the drag under
        // way still answers from them.
        if (dragging)
        {
            diagLog("dragMidiFile refused: a drag is under way");
            return;
        }
        // Begun after the button went up, a drag would hang on the pointer until the next click.
        if (!firstButtonHeld())
        {
            diagLog("dragMidiFile refused: the button is up already");
            return;
        }
        const auto written = files.write(payload.key, payload.bytes);
        if (!written.saved)
        {
            diagLog("dragMidiFile failed: %s", written.error.toRawUTF8());
            return;
        }
        gchar* fileUri = g_filename_to_uri(written.path.toRawUTF8(), nullptr, nullptr);
        if (fileUri == nullptr)
        {
            diagLog("dragMidiFile failed: no URI for %s", written.path.toRawUTF8());
            return;
        }
        uri = fileUri;
        g_free(fileUri);
        // From here on payload.bytes is moved from; the log line at the end reads the member
        // instead.
        bytes = std::move(payload.bytes);

        GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
        gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, uriList);
        gtk_target_list_add(targets, gdk_atom_intern_static_string("audio/midi"), 0, midiBytes);
        gtk_target_list_add(targets, gdk_atom_intern_static_string("application/x-midi"), 0, midiBytes);
        // Button 1, with no event to pass on; -1, -1 lets GTK take the pointer's current position.
        GdkDragContext* context =
            gtk_drag_begin_with_coordinates(source, targets, GDK_ACTION_COPY, 1, nullptr, -1, -1);
        gtk_target_list_unref(targets);
        if (context == nullptr)
        {
            diagLog("dragMidiFile failed: GTK began no drag");
            return;
        }
        // Set only once GTK has a context: after an earlier return no drag-end would come to clear
        // it, and each later drag would be refused.
        dragging = true;
        gtk_drag_set_icon_name(context, "audio-x-generic", 0, 0);
        diagLog("dragMidiFile offers %s (%zu bytes)", written.path.toRawUTF8(), bytes.size());
    }

    static void onDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint info, guint,
                          gpointer data)
    {
        auto* self = static_cast<Native*>(data);
        if (info == uriList)
        {
            // GTK expects a null-terminated array, here of one URI.
            gchar* uris[] = {const_cast<gchar*>(self->uri.c_str()), nullptr};
            gtk_selection_data_set_uris(selection, uris);
        }
        else if (info == midiBytes)
            gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8, self->bytes.data(),
                                   static_cast<gint>(self->bytes.size()));
    }

    static void onEnd(GtkWidget*, GdkDragContext*, gpointer data)
    {
        // The file stays until the next drag or the end of the view: a target may read it after
        // the drop has ended.
        static_cast<Native*>(data)->dragging = false;
        diagLog("dragMidiFile drag ended");
    }
};

DragSource::DragSource() : native(std::make_unique<Native>()) {}

DragSource::~DragSource() = default;

void DragSource::start(const std::string& data)
{
    native->start(data);
}
