/*
 * Reads and writes small named files under dir. Failures are reported through ui instead of being
 * passed to the caller.
 */
#include "jobs/SettingsFolder.h"

#include "common/SafeFile.h"
#include "firmware/FileHandle.h"

std::string SettingsFolder::read(const std::string& name) const
{
    const std::string path = dir + name;
    const common::SmallFile file = common::readSmallFile(path);
    // A missing file is silent. Any other failure is shown, and the file counts as empty.
    if (!file.ok() && !file.missing())
        ui.showError("Cannot read " + path + ": " + file.failure + "; it is ignored");
    return file.text; // empty, as no file, when it cannot be read
}

void SettingsFolder::write(const std::string& name, const std::string& text) const
{
    // An exception from opening, writing or committing is shown and not rethrown.
    try {
        firmware::OutputFile file(dir + name);
        file.writeAll(text.data(), text.size());
        file.commit();
    } catch (const std::exception& e) {
        ui.showError(e.what());
    }
}
