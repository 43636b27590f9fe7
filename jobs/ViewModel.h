#pragma once
// The screen as plain data: every control of the main window addressed by its
// name, with the caption, visibility, font size and colour that the steps set.
// The Qt window renders it; the command line prints the job's text events
// instead.

#include <functional>
#include <string>
#include <vector>

enum class Colour { Default, Black, Blue, Red, Green };

class ViewModel;

class Control {
public:
    enum class Kind { Label, Button, Box, Memo, Gauge, ComboBox, CheckBox, Window };

    Control(ViewModel& owner, Kind kind, std::string name, std::string caption, bool visible, Control* parent);
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control() = default;

    const std::string& name() const { return controlName; }
    Kind kind() const { return controlKind; }
    Control* parent() const { return parentControl; }

    const std::string& caption() const { return text; }
    void setCaption(const std::string& caption);
    bool visible() const { return shown; }
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    // A disabled control shows but cannot be changed.
    bool enabled() const { return usable; }
    void setEnabled(bool enabled);
    // Visible itself and inside visible boxes.
    bool showing() const;
    int fontSize() const { return size; }
    void setFontSize(int points);
    Colour colour() const { return fontColour; }
    void setColour(Colour colour);

protected:
    void changed();

private:
    ViewModel& owner;
    Kind controlKind;
    std::string controlName;
    std::string text;
    bool shown;
    bool usable = true;
    Control* parentControl;
    int size = 0;
    Colour fontColour = Colour::Default;
};

// A multi-line text: the history memo and the hidden image memos.
class MemoControl : public Control {
public:
    using Control::Control;
    const std::vector<std::string>& lines() const { return memoLines; }
    void setText(const std::string& text);
    void appendLine(const std::string& line);
    void replaceLastLine(const std::string& line);
    // Empty text for a line that does not exist.
    std::string line(std::size_t index) const;

private:
    std::vector<std::string> memoLines;
};

// Horizontal progress bar showing the percentage of its maximum.
class GaugeControl : public Control {
public:
    using Control::Control;
    int maxValue() const { return maximum; }
    int progress() const { return value; }
    void setMaxValue(int maxValue);
    // A value outside 0..maximum is ignored, the old one stays.
    void setProgress(int progress);
    int percent() const;

private:
    int maximum = 100;
    int value = 0;
};

// Editable combo box: a list of items and the text shown.
class ComboBoxControl : public Control {
public:
    ComboBoxControl(ViewModel& owner, std::string name, std::vector<std::string> items, Control* parent);
    const std::vector<std::string>& items() const { return entries; }
    // Selects the item equal to value; no such item leaves the box empty.
    void selectItem(const std::string& value);
    // Typed text, as the user edits it.
    void setText(const std::string& text) { setCaption(text); }
    const std::string& text() const { return caption(); }

private:
    std::vector<std::string> entries;
};

// A check box: its caption and whether it is ticked.
class CheckBoxControl : public Control {
public:
    using Control::Control;
    bool checked() const { return ticked; }
    void setChecked(bool checked);

private:
    bool ticked = false;
};

class ViewModel {
    // Declared before the controls: each control registers itself here.
    friend class Control;
    std::vector<Control*> all;
    std::vector<std::pair<int, std::function<void(const Control&)>>> observers;
    int lastObserverId = 0;

public:
    ViewModel();
    ViewModel(const ViewModel&) = delete;
    ViewModel& operator=(const ViewModel&) = delete;

    using Observer = std::function<void(const Control&)>;
    // Observers hear every change of a control until they are removed.
    int addObserver(Observer observer);
    void removeObserver(int id);
    void notify(const Control& control);

    const std::vector<Control*>& controls() const { return all; }
    Control* find(const std::string& name) const;

    // The names are the window's own: captures, tests and the window's
    // widgets go by them. What each is for:
    Control Window;
    Control Label5;         // the heading, "Flash Upload"
    Control BtnCaptureFile; // capture on or off
    Control Label11;        // whether capture is "Enabled" or "Disabled"
    Control BtnHelp;
    Control BtnClose;
    Control BtnRepeatUpload; // the same file into the next unit
    Control BtnBackToStart;  // back to the opening screen
    Control GroupBox2;       // the footer
    Control Title1;          // the maker's address
    Control Title2;          // the program's name and version

    // The opening screen: the port, the rate and the two jobs.
    Control OpeningBox;
    Control Label6;  // what the program does
    Control Label13; // the cable to attach
    Control Label20; // where the cable is described
    Control Label17; // no other cables
    Control Label3;  // "Select Com Port:"
    ComboBoxControl CommPortBox;
    Control Label7; // "Select type of Upload:"
    Control GroupBox1;
    Control Label9; // "Baud Rate:"
    ComboBoxControl BaudRateBox;
    Control Label22; // which rate to use
    Control Btn2Upload;
    Control GroupBox3;
    Control Label21; // the warning before the factory job
    Control BtnBoot;

    // The software upload's screen.
    Control MainBox;
    Control Label12; // status: the port, the file, the conversion, the unit's checksum
    Control Label8;  // detail: the file step under way, the upload's size, the file's checksum
    Control BtnChooseFile;
    // Fast transfer, off unless the user ticks it.
    CheckBoxControl ChkFastTransfer;
    Control Label14; // kept blank: the window's layout keeps its line
    // What the conversion of the file warns of.
    Control LblFileWarning;
    Control RunBox;  // the exchange with the unit
    Control Label15; // result: the unit must be off, done, halted, the checksum verdict
    Control Label4;  // prompt: what the user is to do or wait for now
    Control Label2;  // progress: the exchange under way, and why it stopped
    GaugeControl Gauge;
    Control BtnStartRun;
    Control Label10; // advice: "DO NOT INTERRUPT UPLOAD", and what to press at the end

    // The factory job's screen.
    Control FactoryBox;
    Control Label18; // "Factory Upload History:"
    MemoControl FUpHist; // the factory job's history, a line at a time
    Control Label1;      // prompt: the jumpers, then what to wait for
    Control Label16;     // advice: power on and <Proceed>, then "DO NOT INTERRUPT UPLOAD"
    Control Label19;     // how long the factory job will take
    Control LblConvJP3;  // the jumper for RS232, with the conversion image
    Control BtnGoOn;
};
