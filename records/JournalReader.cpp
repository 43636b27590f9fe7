#include "records/JournalReader.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

namespace records {
namespace {

using Json = nlohmann::json;

// The journal's value as the column takes it; none for NULL.
std::optional<std::string> columnValue(const Json& line, const RecordColumn& column)
{
    const std::string type = column.type;
    auto found = line.find(column.field);
    // Journals of the release before name the program's version "version".
    if (found == line.end() && std::string(column.field) == "programVersion")
        found = line.find("version");
    if (found == line.end() || found->is_null()) {
        if (type == "text")
            return std::string();
        if (type == "jsonb")
            return std::string(column.field) == "warnings" ? "[]" : "{}";
        if (type == "boolean")
            return "false";
        if (type == "integer")
            return "0";
        return std::nullopt;
    }
    if (type == "jsonb")
        return found->dump();
    if (type == "boolean") {
        if (!found->is_boolean())
            throw std::runtime_error(std::string("\"") + column.field + "\" is not true or false");
        return found->get<bool>() ? "true" : "false";
    }
    if (type == "integer" || type == "double precision") {
        if (!found->is_number())
            throw std::runtime_error(std::string("\"") + column.field + "\" is not a number");
        return type == "integer" ? std::to_string(found->get<long long>()) : found->dump();
    }
    if (!found->is_string())
        throw std::runtime_error(std::string("\"") + column.field + "\" is not a text");
    std::string text = found->get<std::string>();
    // A unit without an end has no end time.
    if (type == "timestamptz" && text.empty())
        return std::nullopt;
    return text;
}

bool isUuid(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

} // namespace

JournalUnits readJournalText(const std::string& text)
{
    JournalUnits read;
    std::unordered_map<std::string, std::size_t> byId;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        try {
            const Json json = Json::parse(line);
            if (!json.is_object())
                throw std::runtime_error("not a JSON object");
            // The station's own lines are no unit's.
            if (json.value("kind", "") == "station" || json.value("kind", "") == "station-event")
                continue;
            UnitRecord record;
            for (const RecordColumn& column : recordColumns())
                record.values.push_back(columnValue(json, column));
            record.id = record.values[0].value_or("");
            record.result = json.value("result", "");
            if (!isUuid(record.id))
                throw std::runtime_error("\"id\" is not a UUID: \"" + record.id + "\"");
            const auto known = byId.find(record.id);
            if (known == byId.end()) {
                byId.emplace(record.id, read.units.size());
                read.units.push_back(std::move(record));
            } else if (record.result != "started") {
                // The end line stands for the unit; its started line goes.
                read.units[known->second] = std::move(record);
            }
        } catch (const std::exception& e) {
            read.refused.push_back(std::to_string(number) + ": " + e.what());
        }
    }
    return read;
}

JournalUnits readJournal(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("Cannot read journal " + path + ": " + std::strerror(errno));
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        throw std::runtime_error("Cannot read journal " + path + ": " + std::strerror(errno));
    return readJournalText(text.str());
}

} // namespace records
