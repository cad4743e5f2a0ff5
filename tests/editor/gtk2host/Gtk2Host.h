#pragma once

// The GTK 2 library the stand-in host loaded, and whether gtk_init_check succeeded.
namespace gtk2host
{
extern void* library;
extern bool initialised;
} // namespace gtk2host
