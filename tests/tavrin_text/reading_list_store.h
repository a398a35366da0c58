#pragma once
// Reading lists held in plain vectors, standing where the program's
// instances of the smart-text editor and the generator editor hold theirs.
#include <string>
#include <string_view>
#include <vector>

#include "app/smart_codes/code_expansion.h"

namespace tavrintest {

using List = std::vector<std::string>;

class ReadingListStore : public tavrin::BibleListHost {
public:
    std::vector<List> smartText;   // one list per smart-text editor
    std::vector<List> generators;  // one list per generator editor
    double itemCount = 20;         // the preview's count (0: no preview)
    tavrin::BibleTable table = tavrin::BuildBibleTable();
    int fills = 0;                 // generator lists replaced so far

    size_t InstanceCount(Owner owner) override { return Lists(owner).size(); }
    bool KeyedBy(Owner owner, size_t i, std::string_view key) override {
        const List& l = Lists(owner)[i];
        return !l.empty() && l[0] == key;
    }
    size_t ListLength(Owner owner, size_t i) override { return Lists(owner)[i].size(); }
    std::string ListElement(Owner owner, size_t i, size_t index) override { return Lists(owner)[i][index]; }
    void ReplaceGeneratorList(size_t i, const std::vector<std::string>& list) override {
        generators[i] = list;
        ++fills;
    }
    double ItemCount() override { return itemCount; }
    const tavrin::BibleTable& Table() override { return table; }

private:
    std::vector<List>& Lists(Owner owner) { return owner == Owner::SmartText ? smartText : generators; }
};

}  // namespace tavrintest
