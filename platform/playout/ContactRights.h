#pragma once

// What a directory contact may do.
class ContactRights {
public:
    // The right a login needs.
    bool LoginAllowed = false;
    // May change audio items of the audio store (TavonaLibraries::CanEdit).
    bool EditAudio = false;
};
