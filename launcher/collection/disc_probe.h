// Recognises one of the player's disc images: the boot serial in SYSTEM.CNF of the track file that a
// cue sheet names, read from a handful of sectors however large the image is.
#pragma once

#include <string>
#include <string_view>

// What probe_disc learnt about one .cue path.
struct DiscProbe {
    bool found = false;   // the track file named by the cue sheet exists (kept when a later step fails)
    bool ok = false;      // a boot serial was read; true exactly when serial is not empty
    std::string serial;   // normalised boot serial (upper case, '-' for '_', no '.'); empty unless ok
    std::string message;  // the problem, already passed through T; empty when ok
};

// Probes the disc whose cue sheet is at cue_path (UTF-8, absolute or relative to the working folder).
// Never fails otherwise than through the result; every result that is not ok carries one message.
DiscProbe probe_disc(std::string_view cue_path);
