/*
 * Keeps the window's controls as plain data that tell a single owner whenever they change. Each
 * control adds itself to its ViewModel's list as it is built. Each setter compares the new value
 * with the stored one and, only if they differ, calls changed(), which passes the control to every
 * observer through notify. The memo's text calls and the gauge's maximum notify even when nothing
 * differs. Lookup by name walks the registration list.
 */
#include "jobs/ViewModel.h"

#include "common/ProgramVersion.h"
#include "common/ShortText.h"

// The owner's list must already exist when this runs, which is why the ViewModel declares it
// before its controls. The parent is only pointed to, not owned.
Control::Control(ViewModel& owner, Kind kind, std::string name, std::string caption, bool visible, Control* parent)
    : owner(owner), controlKind(kind), controlName(std::move(name)), text(std::move(caption)), shown(visible),
      parentControl(parent)
{
    // Registration follows construction, which follows the ViewModel's declaration order, and find
    // searches in that order.
    owner.all.push_back(this);
}

void Control::changed()
{
    // Every setter reaches the observers only through this call.
    owner.notify(*this);
}

void CheckBoxControl::setChecked(bool checked)
{
    // An unchanged value returns here, so observers hear nothing.
    if (checked == ticked)
        return;
    ticked = checked;
    changed();
}

void Control::setCaption(const std::string& caption)
{
    // The shortened caption is both the one compared and the one stored, so a long caption that
    // shortens to the current text is no change.
    std::string cut = shortText(caption);
    if (cut == text)
        return;
    text = std::move(cut);
    changed();
}

void Control::setVisible(bool visible)
{
    if (visible == shown)
        return;
    shown = visible;
    changed();
}

void Control::setEnabled(bool enabled)
{
    if (enabled == usable)
        return;
    usable = enabled;
    changed();
}

bool Control::showing() const
{
    // Walks up through the parents, so a control counts as hidden if any box around it is hidden.
    // For example, Label4 is built visible, but RunBox and MainBox start hidden, so Label4 is not
    // showing until both are shown.
    for (const Control* c = this; c; c = c->parentControl)
        if (!c->shown)
            return false;
    return true;
}

void Control::setFontSize(int points)
{
    if (points == size)
        return;
    size = points;
    changed();
}

void Control::setColour(Colour colour)
{
    if (colour == fontColour)
        return;
    fontColour = colour;
    changed();
}

void MemoControl::setText(const std::string& text)
{
    // Splits on each newline: "a\nb" gives "a" and "b", "a\n" gives "a" and an empty line, and
    // empty text gives one empty line. The last piece takes the rest of the text through npos.
    memoLines.clear();
    std::string::size_type start = 0;
    while (true) {
        auto end = text.find('\n', start);
        memoLines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Notifies even when the new lines equal the old ones.
    changed();
}

void MemoControl::appendLine(const std::string& line)
{
    memoLines.push_back(line);
    changed();
}

void MemoControl::replaceLastLine(const std::string& line)
{
    // On an empty memo the line is appended, so a first replacement still shows.
    if (memoLines.empty())
        memoLines.push_back(line);
    else
        memoLines.back() = line;
    changed();
}

std::string MemoControl::line(std::size_t index) const
{
    return index < memoLines.size() ? memoLines[index] : std::string();
}

void GaugeControl::setMaxValue(int maxValue)
{
    maximum = maxValue;
    // Pulls the current value down to the new maximum, so progress never stays above it. The
    // change is sent even if the maximum is the same.
    if (value > maximum)
        value = maximum;
    changed();
}

void GaugeControl::setProgress(int progress)
{
    // With a maximum of 100, setProgress(150) or setProgress(-1) leaves the old value and tells no
    // one.
    if (progress < 0 || progress > maximum || progress == value)
        return;
    value = progress;
    changed();
}

int GaugeControl::percent() const
{
    // The product is taken in long long so value times 100 cannot overflow int. The division
    // truncates: value 3 of maximum 8 gives 300 / 8 = 37. A maximum of 0 or less gives 0.
    return maximum > 0 ? static_cast<int>(static_cast<long long>(value) * 100 / maximum) : 0;
}

ComboBoxControl::ComboBoxControl(ViewModel& owner, std::string name, std::vector<std::string> items, Control* parent)
    : Control(owner, Kind::ComboBox, std::move(name), "", true, parent), entries(std::move(items))
{
}

void ComboBoxControl::selectItem(const std::string& value)
{
    // Only an exact match is selected, and its caption goes through setCaption, so a repeated
    // selection tells no one.
    for (const auto& item : entries)
        if (item == value) {
            setCaption(item);
            return;
        }
    setCaption("");
}

using K = Control::Kind;

// Members are built in declaration order, and every box is declared before the controls inside it.
// MainBox, RunBox and FactoryBox start hidden, so the opening screen alone shows at first.
ViewModel::ViewModel()
    : Window(*this, K::Window, "Form1", "FIRMWARE UPLOAD UTILITY FOR TARNELL FLASH-UPLOAD DEVICES", true, nullptr),
      Label5(*this, K::Label, "Label5", "Flash Upload", true, nullptr),
      BtnCaptureFile(*this, K::Button, "BtnCaptureFile", "&Enable Capture File", true, nullptr),
      Label11(*this, K::Label, "Label11", "Disabled", true, nullptr),
      BtnHelp(*this, K::Button, "BtnHelp", "&Help", true, nullptr),
      BtnClose(*this, K::Button, "BtnClose", "&Close", true, nullptr),
      BtnRepeatUpload(*this, K::Button, "BtnRepeatUpload", "&Repeat Upload", false, nullptr),
      BtnBackToStart(*this, K::Button, "BtnBackToStart", "&Go Back to Start", false, nullptr),
      GroupBox2(*this, K::Box, "GroupBox2", "", true, nullptr),
      Title1(*this, K::Label, "Title1",
             "Tarnell, Unit 4, Riverside Works, Harbridge HB3 7QT, Tel +44 1632 960418, Fax +44 1632 960419", true,
             &GroupBox2),
      Title2(*this, K::Label, "Title2", std::string("Flash Upload Utility TFU-161   Version ") + ProgramVersion, true, &GroupBox2),

      OpeningBox(*this, K::Box, "OpeningBox", "", true, nullptr),
      Label6(*this, K::Label, "Label6", "Utility to Upload unit Firmware into Flash memory, via a serial port", true,
             &OpeningBox),
      Label13(*this, K::Label, "Label13", "Attach the Unit Remote Control Port to the Computer Serial Port", true,
              &OpeningBox),
      Label20(*this, K::Label, "Label20", "See RANA / RANX instruction manual for cable details", true, &OpeningBox),
      Label17(*this, K::Label, "Label17", "No other data cables should be attached", true, &OpeningBox),
      Label3(*this, K::Label, "Label3", "Select Com Port:", true, &OpeningBox),
      CommPortBox(*this, "CommPortBox", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, &OpeningBox),
      Label7(*this, K::Label, "Label7", "Select type of Upload:", true, &OpeningBox),
      GroupBox1(*this, K::Box, "GroupBox1", "", true, &OpeningBox),
      Label9(*this, K::Label, "Label9", "Baud Rate:", true, &GroupBox1),
      BaudRateBox(*this, "BaudRateBox", {"38400", "57600"}, &GroupBox1),
      Label22(*this, K::Label, "Label22", "Leave at 38400 baud, unless instructed by Tarnell", true, &GroupBox1),
      Btn2Upload(*this, K::Button, "Btn2Upload", "&Software Upload", true, &GroupBox1),
      GroupBox3(*this, K::Box, "GroupBox3", "", true, &OpeningBox),
      Label21(*this, K::Label, "Label21", "DO NOT CARRY OUT THIS PROCEDURE UNLESS SPECIFICALLY INSTRUCTED BY TARNELL",
              true, &GroupBox3),
      BtnBoot(*this, K::Button, "BtnBoot", "Factory Bootstrap Upload", true, &GroupBox3),

      MainBox(*this, K::Box, "MainBox", "", false, nullptr), Label12(*this, K::Label, "Label12", "", true, &MainBox),
      Label8(*this, K::Label, "Label8", "", true, &MainBox),
      BtnChooseFile(*this, K::Button, "BtnChooseFile", "Choose File", false, &MainBox),
      ChkFastTransfer(*this, K::CheckBox, "ChkFastTransfer", "Fast transfer", true, &MainBox),
      Label14(*this, K::Label, "Label14", "", true, &MainBox),
      LblFileWarning(*this, K::Label, "LblFileWarning", "", true, &MainBox), RunBox(*this, K::Box, "RunBox", "", false, &MainBox),
      Label15(*this, K::Label, "Label15", "", true, &RunBox), Label4(*this, K::Label, "Label4", "", true, &RunBox),
      Label2(*this, K::Label, "Label2", "", true, &RunBox), Gauge(*this, K::Gauge, "Gauge", "", false, &RunBox),
      BtnStartRun(*this, K::Button, "BtnStartRun", "Start &Upload", true, &RunBox),
      Label10(*this, K::Label, "Label10", "DO NOT INTERRUPT UPLOAD", false, &RunBox),

      FactoryBox(*this, K::Box, "FactoryBox", "Factory Bootstrap Upload", false, nullptr),
      Label18(*this, K::Label, "Label18", "Factory Upload History:", true, &FactoryBox),
      FUpHist(*this, K::Memo, "FUpHist", "", true, &FactoryBox),
      Label1(*this, K::Label, "Label1", "", true, &FactoryBox),
      Label16(*this, K::Label, "Label16", "", true, &FactoryBox),
      Label19(*this, K::Label, "Label19", "", true, &FactoryBox),
      LblConvJP3(*this, K::Label, "LblConvJP3", "(If you want to force RS232, attach a jumper to JP3)", false,
                 &FactoryBox),
      BtnGoOn(*this, K::Button, "BtnGoOn", "&Proceed", false, &FactoryBox)
{
    // This runs before any observer can be added, so the change reaches no one.
    Label21.setColour(Colour::Red);
}

int ViewModel::addObserver(Observer observer)
{
    // Ids start at 1 and grow with each call, so an id that was removed is not handed out again.
    observers.emplace_back(++lastObserverId, std::move(observer));
    return lastObserverId;
}

void ViewModel::removeObserver(int id)
{
    // An unknown id removes nothing.
    std::erase_if(observers, [id](const auto& entry) { return entry.first == id; });
}

void ViewModel::notify(const Control& control)
{
    // A copy, so an observer may remove itself.
    auto current = observers;
    // Because the loop runs over the copy, an observer removed during this call is still called
    // this once. One added during the call waits for the next change.
    for (const auto& entry : current)
        entry.second(control);
}

Control* ViewModel::find(const std::string& name) const
{
    // Linear search. The first control with that name in construction order wins, and nullptr
    // means no control has it.
    for (Control* c : all)
        if (c->name() == name)
            return c;
    return nullptr;
}
