#pragma once

// What the hosted service offers for Labs right now.
struct LabsProviders {
    bool claude = false;
    bool chatgpt = false;

    friend bool operator==(const LabsProviders&, const LabsProviders&) = default;
};
