// The smart-text scripts and the Bible table's build: the runtime's side of
// the code expansion, sequence labels, reading lists and references, whose
// rules live in the plain C++ beside this file. Each script turns its
// arguments into plain values, runs the calculation and turns the result
// back into script values; errors the calculation reports are raised as
// the runtime's own errors, with their texts.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/code.h"
#include "app/script_numbers.h"
#include "app/smart_codes/bible_readings.h"
#include "app/smart_codes/bible_reference.h"
#include "app/smart_codes/bible_table.h"
#include "app/smart_codes/code_expansion.h"
#include "app/smart_codes/sequence_label.h"
#include "runtime/script/value/string.h"

namespace {

// The table the fills read: the same contents as the globals the build
// event makes (both come from the same constants), kept as plain rows.
const tavrin::BibleTable& Table() {
    static const tavrin::BibleTable table = tavrin::BuildBibleTable();
    return table;
}

VXRValue Text(std::string_view text) {
    VXRValue v;
    VXCreateString(&v, text);
    return v;
}

// A string value's bytes; nothing for other kinds.
std::optional<std::string_view> TextOf(const RValue& v) {
    const char* t = RValueText(&v);
    if (t == nullptr) return std::nullopt;
    return std::string_view(t);
}

bool IsNumber(const RValue& v) {
    const uint32_t k = v.kind & KIND_MASK;
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

// A new array of the texts.
VXRValue TextArray(const std::vector<std::string>& texts) {
    VXRValue list = kvl::Array{};
    for (size_t i = 0; i < texts.size(); ++i) list.SetElement(int(i), Text(texts[i]));
    return list;
}

// item_count of the generator preview's first instance; 0 when there is no
// preview (the smart-text editor fills its list in its step without a
// protected block, where the missing-instance error would end the program).
// A count that is no number compares with nothing: no reading.
double PreviewItemCount(CInstance* self, CInstance* other) {
    const int32_t preview = assets::object::ob_assignment_generator_preview;
    if (VXKVL_instance_number(self, other, preview) <= 0) return 0;
    const VXRValue& count = kvl::Var(kvl::ObjectOf(VXRValue(preview), kvlv_item_count), kvlv_item_count, -9).Get();
    return IsNumber(count) ? count.AsReal() : std::nan("");
}

// The reading lists of the smart-text and generator editors, as the code
// expansion looks them up: instances in the order `with` visits them,
// gathered at the first bible code.
class InstanceLists final : public tavrin::BibleListHost {
public:
    InstanceLists(CInstance* self, CInstance* other) : m_self(self), m_other(other) {}

    size_t InstanceCount(Owner owner) override { return Instances(owner).size(); }
    bool KeyedBy(Owner owner, size_t instance, std::string_view key) override {
        const RValue* list = List(owner, instance);
        if (list == nullptr || (list->kind & KIND_MASK) != VALUE_ARRAY) return false;
        const VXRValue& array = static_cast<const VXRValue&>(*list);
        if (array.ArrayLength() == 0) return false;
        const std::optional<std::string_view> first = TextOf(array[0]);
        return first && *first == key;
    }
    size_t ListLength(Owner owner, size_t instance) override {
        const RValue* list = List(owner, instance);
        return list == nullptr ? 0 : size_t(static_cast<const VXRValue*>(list)->ArrayLength());
    }
    std::string ListElement(Owner owner, size_t instance, size_t index) override {
        const VXRValue& element = (*static_cast<const VXRValue*>(List(owner, instance)))[int(index)];
        if (const std::optional<std::string_view> text = TextOf(element)) return std::string(*text);
        return IsNumber(element) ? tavrin::NumberText(element.AsReal()) : std::string();
    }
    void ReplaceGeneratorList(size_t instance, const std::vector<std::string>& list) override {
        kvl::Set(Instances(Owner::Generator)[instance], kvlv_bible_list, TextArray(list));
    }
    double ItemCount() override { return PreviewItemCount(m_self, m_other); }
    const tavrin::BibleTable& Table() override { return ::Table(); }

private:
    std::vector<CInstance*>& Instances(Owner owner) {
        std::optional<std::vector<CInstance*>>& slot = owner == Owner::SmartText ? m_smartText : m_generators;
        if (!slot) {
            slot.emplace();
            const int32_t object = owner == Owner::SmartText ? assets::object::ob_smart_text
                                                             : assets::object::ob_assignment_generator;
            CInstance* s = m_self;
            CInstance* o = m_other;
            for (kvl::WithLoop with(s, o, VXRValue(object)); with.Running(); with.Next()) slot->push_back(s);
        }
        return *slot;
    }
    // The instance's own bible_list cell, null when it was never set.
    const RValue* List(Owner owner, size_t instance) {
        return AsObject(Instances(owner)[instance])->InternalReadVXVar(kvlv_bible_list.id);
    }

    CInstance* m_self;
    CInstance* m_other;
    std::optional<std::vector<CInstance*>> m_smartText, m_generators;
};

// A reference piece: a text, or a number (the -1 of whole chapters). Any
// other kind is joined as no text, and equals nothing.
tavrin::BibleRefPiece Piece(const VXRValue& v) {
    if (const std::optional<std::string_view> text = TextOf(v)) return *text;
    return IsNumber(v) ? v.AsReal() : std::nan("");
}

}  // namespace

// User event 0 of the initialiser: bible_verses becomes a new array of the
// 1,189 chapter rows [book, chapter, verses, running count], and
// bible_book_map a new map from each book's name to the row of its chapter
// 1. The map an earlier build made is destroyed first: nothing else holds
// it, and every account opening builds the table again.
KVL_EVENT(ob_globals, Other, 10) {
    KVL_ENTER_EVENT();
    const tavrin::BibleTable& table = Table();
    KVL_GLOBAL(bible_verses) = KVL_CALL(array_create, int(table.rows.size()));
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const tavrin::BibleRow& row = table.rows[r];
        KVL_GLOBAL(bible_verses)[int(r)] = kvl::Array{VXRValue::Const(row.book.data()), row.chapter, row.verses, row.total};
    }
    if (KVL_GLOBAL(bible_book_map).Kind() != VALUE_UNSET &&
        KVL_CALL(ds_exists, KVL_GLOBAL(bible_book_map), ds_type_map))
        KVL_CALL(ds_map_destroy, KVL_GLOBAL(bible_book_map));
    KVL_GLOBAL(bible_book_map) = KVL_CALL(ds_map_create);
    for (const tavrin::BibleBookEntry& book : table.books)
        KVL_CALL(ds_map_add, KVL_GLOBAL(bible_book_map), VXRValue::Const(book.name.data()), double(book.firstRow));
}

// (text, n, only-first flag): the text with every code expanded for item n.
KVL_SCRIPT(sc_assignment_generator_filter_text) {
    KVL_ENTER_SCRIPT();
    VXRValue text(KVL_ARG(0));
    if (!TextOf(text)) text = KVL_CALL(string, text);
    const double n = KVL_ARG(1).AsReal();
    const bool onlyFirst = KVL_ARG(2).AsBool();
    InstanceLists lists(self, other);
    KVL_RETURN(Text(tavrin::ExpandSmartText(*TextOf(text), n, onlyFirst, &lists)));
}

// (style, value): the label of value in style ("n", "a", "A", "i", "I").
KVL_SCRIPT(sc_sequential) {
    KVL_ENTER_SCRIPT();
    // A style that is no text equals none of the five.
    const std::optional<std::string_view> style = TextOf(KVL_ARG(0));
    KVL_RETURN(Text(style ? tavrin::SequenceLabel(*style, KVL_ARG(1).AsReal()) : std::string()));
}

// (fields): the calling instance's bible_list becomes [key, reading 1 ...]
// for the code's fields and the generator preview's item count.
KVL_SCRIPT(sc_bible_list_fill) {
    KVL_ENTER_SCRIPT();
    const VXRValue& fields = KVL_ARG(0);
    if (fields.Kind() != VALUE_ARRAY) {
        // The key of no fields is empty; the mode test then indexes them.
        KVL_SELF(bible_list) = kvl::Array{Text("")};
        VXError("trying to index variable that is not an array");
        KVL_RETURN(VXRValue());
    }
    std::vector<std::string_view> texts;
    for (int i = 0; i < fields.ArrayLength(); ++i) {
        const std::optional<std::string_view> text = TextOf(fields[i]);
        if (!text) {
            // The key is joined before the list is replaced.
            VXError("unable to add a number to string");
            KVL_RETURN(VXRValue());
        }
        texts.push_back(*text);
    }
    const tavrin::BibleListFill fill = tavrin::FillBibleList(texts, PreviewItemCount(self, other), Table());
    KVL_SELF(bible_list) = TextArray(fill.list);
    if (fill.error) VXError("%s", fill.error->c_str());
    KVL_RETURN(VXRValue());
}

// (first book, chapter, verse, last book, chapter, verse): the reference
// text of the reading, as given.
KVL_SCRIPT(sc_bible_ref) {
    KVL_ENTER_SCRIPT();
    const std::optional<std::string> ref = tavrin::BibleReference(
        Piece(KVL_ARG(0)), Piece(KVL_ARG(1)), Piece(KVL_ARG(2)), Piece(KVL_ARG(3)), Piece(KVL_ARG(4)),
        Piece(KVL_ARG(5)));
    if (!ref) {
        VXError("%.*s", int(tavrin::kAddNumberToStringError.size()), tavrin::kAddNumberToStringError.data());
        KVL_RETURN(VXRValue());
    }
    KVL_RETURN(Text(*ref));
}
