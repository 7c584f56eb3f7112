// A command's options, each declared once, in one table: its names, the
// field its value lands in, its range or choices, its default (the field's
// own), its help, the outputs it goes with and whether each track's render
// of `render --jobs` is given it. Registration, the checks, --help and the
// children's command lines all come from the table.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/commands/options.h"

namespace skelmir::host {

enum class OutputKind;

// Output kinds as bits: the outputs an option goes with.
using OutputKinds = unsigned;
inline constexpr OutputKinds kAnyOutput = ~0u;
OutputKinds kindsOf(std::initializer_list<OutputKind> kinds);

template <class Values>
struct OptionRow {
    std::string name;  // the long name, "--crf", or the positional's
    // Adds the option to a command, bound to its field in `values`.
    std::function<CLI::Option*(CLI::App&, Values&)> add;
    std::string group = "Options";  // "": left out of --help
    OutputKinds kinds = kAnyOutput;
    // Said when given with an output it does not go with: `whyNot` follows
    // "NAME does not go with KIND"; `refusal` replaces the whole sentence.
    std::string whyNot, refusal;
    bool toEachTrack = true;
    bool required = false;

    OptionRow&& in(std::string g) && { return group = std::move(g), std::move(*this); }
    OptionRow&& only(OutputKinds k, std::string why = "") && {
        return kinds = k, whyNot = std::move(why), std::move(*this);
    }
    OptionRow&& onlyWith(OutputKinds k, std::string sentence) && {
        return kinds = k, refusal = std::move(sentence), std::move(*this);
    }
    OptionRow&& notForEachTrack() && { return toEachTrack = false, std::move(*this); }
    OptionRow&& mustBeGiven() && { return required = true, std::move(*this); }
    OptionRow&& hidden() && { return group = "", std::move(*this); }
};

template <class Values>
using OptionTable = std::vector<OptionRow<Values>>;

// The options of one command as registered: which were given, and what
// follows from that.
class GivenOptions {
public:
    struct Entry {
        std::string name;
        CLI::Option* option = nullptr;
        OutputKinds kinds = kAnyOutput;
        std::string whyNot, refusal;
        bool toEachTrack = true;
    };

    bool given(const std::string& name) const;
    CLI::Option* option(const std::string& name) const;
    // A usage error for the first option given that does not go with `kind`.
    void checkGoesWith(OutputKind kind) const;
    // The options given that each track's render takes, as given, each
    // value joined to its name ("--crf=20"), flags bare.
    std::vector<std::string> forEachTrack() const;

    std::vector<Entry> entries;
};

// Registers every row of `table` on `command`, bound to `values`.
template <class Values>
std::shared_ptr<GivenOptions> addOptions(CLI::App& command, const OptionTable<Values>& table, Values& values) {
    auto given = std::make_shared<GivenOptions>();
    for (const OptionRow<Values>& row : table) {
        CLI::Option* option = row.add(command, values);
        option->group(row.group);
        if (row.required) option->required();
        given->entries.push_back({row.name, option, row.kinds, row.whyNot, row.refusal, row.toEachTrack});
    }
    return given;
}

namespace rows {

// Every whole number is read as decimal: a leading zero is only a leading
// zero (CLI11's own reading takes it for octal).
template <class V, class T>
OptionRow<V> number(T V::*field, const Range<T>& range, std::string help, std::string shortName = "") {
    OptionRow<V> row;
    row.name = range.name;
    row.add = [=](CLI::App& app, V& values) {
        T& value = values.*field;
        return addNumber(app, range, value, help, shortName);
    };
    return row;
}

template <class V, class T>
OptionRow<V> number(std::optional<T> V::*field, const Range<T>& range, std::string help, std::string shortName = "") {
    OptionRow<V> row;
    row.name = range.name;
    row.add = [=](CLI::App& app, V& values) {
        std::optional<T>& value = values.*field;
        return addNumber(app, range, value, help, shortName);
    };
    return row;
}

// `names` as CLI11 takes them: "-o,--output", "--title", or a positional.
template <class V>
OptionRow<V> text(std::string V::*field, std::string names, std::string help) {
    OptionRow<V> row;
    row.name = longName(names);
    row.add = [=](CLI::App& app, V& values) {
        CLI::Option* option = app.add_option(names, values.*field, help);
        if (!(values.*field).empty()) option->capture_default_str();
        return option;
    };
    return row;
}

template <class V>
OptionRow<V> text(std::optional<std::string> V::*field, std::string names, std::string help) {
    OptionRow<V> row;
    row.name = longName(names);
    row.add = [=](CLI::App& app, V& values) {
        std::optional<std::string>& value = values.*field;
        return app.add_option_function<std::string>(
            names, [&value](const std::string& given) { value = given; }, help);
    };
    return row;
}

// A value of a kind that --help names (SIZE, RATE, DIGITS), not free text:
// the shell's completion offers no file names for it.
template <class V>
OptionRow<V> typed(std::string V::*field, std::string names, std::string type, std::string help) {
    OptionRow<V> row = text(field, std::move(names), std::move(help));
    auto add = row.add;
    row.add = [=](CLI::App& app, V& values) { return add(app, values)->type_name(type); };
    return row;
}

template <class V>
OptionRow<V> typed(std::optional<std::string> V::*field, std::string names, std::string type, std::string help) {
    OptionRow<V> row = text(field, std::move(names), std::move(help));
    auto add = row.add;
    row.add = [=](CLI::App& app, V& values) { return add(app, values)->type_name(type); };
    return row;
}

// A picture size; --help says how sizes are written, the same everywhere.
template <class V>
OptionRow<V> size(std::string V::*field, std::string names, const std::string& what, const std::string& byDefault) {
    OptionRow<V> row;
    row.name = longName(names);
    const std::string help = sizeHelp(what, byDefault);
    row.add = [=](CLI::App& app, V& values) { return app.add_option(names, values.*field, help)->type_name("SIZE"); };
    return row;
}

// Where the plug-in draws; the same rule and words in every command.
template <class V>
OptionRow<V> drawSize(std::string V::*field) {
    return typed(field, "--draw-size", "SIZE",
                 sizeWords("Draw the picture at this size and scale it to --size",
                           ", of --size's shape, or `native` for --size itself") +
                     "; by default " + drawSizeRule());
}

template <class V>
OptionRow<V> texts(std::vector<std::string> V::*field, std::string names, std::string help) {
    OptionRow<V> row;
    row.name = longName(names);
    row.add = [=](CLI::App& app, V& values) { return app.add_option(names, values.*field, help); };
    return row;
}

// One of `choices`, which --help lists as CLI11 lists a checked choice
// (TEXT:{a,b}) for users and the shell's completion; the value is checked
// later, where the message can say why it does not do.
template <class V, class Field>
OptionRow<V> named(Field V::*field, std::string names, std::vector<std::string> choices, std::string help) {
    std::string type = "TEXT:{";
    for (const std::string& c : choices) type += (type.back() == '{' ? "" : ",") + c;
    return typed(field, std::move(names), type + "}", std::move(help));
}

// One of `choices`; --help lists them.
template <class V, class Field>
OptionRow<V> choice(Field V::*field, std::string names, std::vector<std::string> choices, std::string help) {
    OptionRow<V> row = text(field, names, std::move(help));
    auto add = row.add;
    row.add = [=](CLI::App& app, V& values) { return add(app, values)->check(CLI::IsMember(choices)); };
    return row;
}

template <class V>
OptionRow<V> flag(bool V::*field, std::string names, std::string help) {
    OptionRow<V> row;
    row.name = longName(names);
    row.add = [=](CLI::App& app, V& values) { return app.add_flag(names, values.*field, help); };
    return row;
}

}  // namespace rows

}  // namespace skelmir::host
