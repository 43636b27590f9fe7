/*
 * Keeps every kind of job in one static table and answers lookups on it by command word, by kind,
 * or by option, each by a linear walk of the rows.
 */
#include "jobs/JobKinds.h"

#include <stdexcept>

const std::vector<JobKindRow>& jobKinds()
{
    using F = JobKindRow::File;
    // clang-format off
    static const std::vector<JobKindRow> table = {
        //                     command    log        file         port route  station ask  prepared
        //                     port   baud   fast   force  contin. skip   conv.  log
        {JobKind::Convert, "convert", "",        F::Needed,   0,   0,   false, false, true,
                               false, false, false, true,  false, false, false, false},
        {JobKind::Upload,  "upload",  "upload",  F::Needed,   10,  10,  true,  false, false,
                               true,  true,  true,  true,  true,  true,  false, true},
        {JobKind::Factory, "factory", "factory", F::None,     541, 9,   true,  true,  false,
                               true,  false, true,  false, true,  false, true,  true},
        {JobKind::Check,   "check",   "check",   F::Optional, 0,   0,   false, false, false,
                               true,  false, false, true,  false, false, false, true},
    };
    // clang-format on
    return table;
}

const JobKindRow* jobKindNamed(std::string_view command)
{
    // Returns a pointer into the static table, valid for the whole run; a word that matches no
    // command, the empty word included, gives null.
    for (const JobKindRow& row : jobKinds())
        if (command == row.command)
            return &row;
    return nullptr;
}

const JobKindRow& jobKindRow(JobKind kind)
{
    for (const JobKindRow& row : jobKinds())
        if (row.kind == kind)
            return row;
    // Reached only when a JobKind value has no row in the table.
    throw std::logic_error("a kind of job without its row");
}

std::string commandsWith(bool JobKindRow::*option)
{
    std::vector<std::string> names;
    for (const JobKindRow& row : jobKinds())
        if (row.*option)
            names.emplace_back(row.command);
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}
