/*
 * A fixed table saying where the named controls of the three screens go, with each label's
 * alignment and whether it wraps. placementOf scans the table in order and returns the first entry
 * with that name. It returns null for a name the table does not list. Each rectangle is x, y,
 * width and height inside the control's own box, so Label21 at (20, 26) sits near GroupBox3's
 * corner, not the screen's.
 */
#include "app/gui/ScreenLayout.h"

namespace {

// The entries stay inside the 820 by 480 screen; for example, CommPortBox ends at 190 + 600 = 790.
const Placement placements[] = {
    // Opening screen.
    {"Label6", {30, 18, 760, 54}, Qt::AlignCenter, true},
    {"Label13", {30, 80, 760, 26}, Qt::AlignCenter, false},
    {"Label20", {30, 108, 760, 22}, Qt::AlignCenter, false},
    {"Label17", {30, 132, 760, 22}, Qt::AlignCenter, false},
    {"Label3", {30, 160, 150, 28}, Qt::AlignRight | Qt::AlignVCenter, false},
    // Wide enough for a whole /dev/serial/by-id path.
    {"CommPortBox", {190, 160, 600, 28}, {}, false},
    {"PortDeviceLabel", {30, 190, 760, 20}, Qt::AlignCenter, false},
    {"Label7", {30, 214, 760, 28}, Qt::AlignCenter, false},
    {"GroupBox3", {20, 252, 380, 210}, {}, false},
    {"Label21", {20, 26, 340, 70}, Qt::AlignCenter, true},
    {"BtnBoot", {80, 132, 220, 44}, {}, false},
    {"GroupBox1", {420, 252, 380, 210}, {}, false},
    {"Label9", {40, 28, 120, 28}, Qt::AlignRight | Qt::AlignVCenter, false},
    {"BaudRateBox", {170, 28, 110, 28}, {}, false},
    {"Label22", {20, 66, 340, 52}, Qt::AlignCenter, true},
    {"Btn2Upload", {80, 132, 220, 44}, {}, false},
    // Software-upload screen.
    {"Label12", {10, 30, 800, 28}, Qt::AlignCenter, false},
    // Two lines, for a port refused for want of permission and how to fix it.
    {"Label8", {10, 60, 800, 36}, Qt::AlignCenter, true},
    {"BtnChooseFile", {330, 98, 160, 40}, {}, false},
    {"ChkFastTransfer", {610, 104, 190, 28}, {}, false},
    {"Label14", {10, 146, 800, 26}, Qt::AlignCenter, false},
    {"LblFileWarning", {10, 140, 800, 36}, Qt::AlignCenter, true},
    {"RunBox", {10, 178, 800, 290}, {}, false},
    {"Label15", {10, 12, 780, 30}, Qt::AlignCenter, false},
    {"Label4", {10, 48, 780, 30}, Qt::AlignCenter, false},
    {"Label2", {10, 86, 780, 32}, Qt::AlignCenter, false},
    {"Gauge", {100, 128, 600, 28}, {}, false},
    {"RunTimeLeft", {706, 128, 88, 28}, Qt::AlignLeft | Qt::AlignVCenter, false},
    {"BtnStartRun", {310, 172, 180, 44}, {}, false},
    {"Label10", {10, 228, 780, 36}, Qt::AlignCenter, false},
    // Factory screen.
    {"Label18", {10, 28, 380, 22}, Qt::AlignLeft | Qt::AlignVCenter, false},
    {"FUpHist", {10, 52, 380, 410}, {}, false},
    {"Label1", {410, 44, 400, 84}, Qt::AlignLeft | Qt::AlignTop, true},
    {"LblConvJP3", {410, 132, 400, 44}, Qt::AlignLeft | Qt::AlignTop, true},
    {"Label16", {410, 184, 400, 56}, Qt::AlignLeft | Qt::AlignTop, true},
    {"Label19", {410, 248, 400, 26}, Qt::AlignLeft | Qt::AlignVCenter, false},
    {"FactoryTimeLeft", {410, 276, 400, 26}, Qt::AlignLeft | Qt::AlignVCenter, false},
    {"BtnGoOn", {530, 304, 160, 44}, {}, false},
};

} // namespace

// Compares the std::string with each C string in the table. A name that is missing or empty gets
// null, which leaves the control to the window's layout.
const Placement* placementOf(const std::string& name)
{
    for (const Placement& p : placements)
        if (name == p.name)
            return &p;
    return nullptr;
}
