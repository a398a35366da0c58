// The generator state files: "<unique_id>.ag" of the edited course, the
// assignment generator's types, the type each generated assignment follows
// and the preview's sizes; or the same text kept in the controller as the
// snapshot of unsaved edits.
#include <string>

#include "app/code.h"
#include "app/records/account_files.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/records/server_text.h"
#include "app/records/sync_stamp.h"

namespace {

using tavrin::FileList;
using tavrin::FileValueOf;

// instance_find gives no live instance when none exists, so callers test the result with
// IsLiveInstance before touching its fields.
VXRValue First(CInstance* self, CInstance* other, int object) { return KVL_CALL(instance_find, double(object), 0); }

std::string Escaped(CInstance* self, CInstance* other, const VXRValue& v) {
    return tavrin::SafeForServer(tavrin::TextOf(KVL_CALL(string, v)));
}

// The edited course's state file name ("" without a course).
std::string StateFileName(CInstance* self, CInstance* other, const VXRValue& controller) {
    // A controller without course_id yields an empty value here, which the live check turns into
    // "" like a missing course.
    const VXRValue course = TAVRIN_FIELD_OR(controller, course_id, VXRValue());
    if (!tavrin::IsLiveInstance(self, other, course)) return std::string();
    // An id of 42 gives "42.ag". An identity that cannot be made into text gives "", which both
    // scripts take as "no file".
    const std::optional<std::string> id =
        tavrin::IdentityText(self, other, TAVRIN_FIELD_OR(course, unique_id, VXRValue()));
    return id ? *id + ".ag" : std::string();
}

}  // namespace

// Builds the generator's state: written to its file and queued (write
// true), or kept as the controller's snapshot (write false).
KVL_SCRIPT(sc_save_assignment_generator) {
    KVL_ENTER_SCRIPT();
    const bool write = bool(KVL_ARG(0));
    const VXRValue controller = First(self, other, assets::object::ob_persistent);
    if (!tavrin::IsLiveInstance(self, other, controller)) return result;
    const VXRValue generator = First(self, other, assets::object::ob_assignment_generator);
    const VXRValue preview = First(self, other, assets::object::ob_assignment_generator_preview);
    const bool hasGenerator = tavrin::IsLiveInstance(self, other, generator);
    const bool hasPreview = tavrin::IsLiveInstance(self, other, preview);
    tavrin::FileWriter file;
    // The snapshot carries the stamp too, so file and snapshot share one format and the load
    // script reads both with ReadGenerator.
    file.Stamp(tavrin::SyncStampNow());
    // A section is left out when its instance is missing, not written empty; the load script then
    // leaves that part of the screen alone.
    if (hasGenerator) {
        std::vector<FileList> rows;
        const VXRValue types = TAVRIN_FIELD_OR(generator, list_data, VXRValue());
        for (int k = 0, n = types.Kind() == VALUE_ARRAY ? types.ArrayLength() : 0; k < n; ++k) {
            const VXRValue type = types[k];
            const int size = type.Kind() == VALUE_ARRAY ? type.ArrayLength() : 0;
            // Keeps each row at five columns, since the load script restores them by position: a
            // row of three cells gets an empty value for columns 3 and 4.
            const auto at = [&](int i) { return i < size ? VXRValue(type[i]) : VXRValue(); };
            rows.push_back({Escaped(self, other, at(0)), Escaped(self, other, at(1)), Escaped(self, other, at(2)),
                            FileValueOf(at(3)), FileValueOf(at(4))});
        }
        // The "tiers" table holds the rows of list_data. The generator's own tiers field goes into
        // "sizes" below.
        file.AddTable("tiers", std::move(rows));
    }
    if (hasPreview) {
        FileList indent;
        const VXRValue values = TAVRIN_FIELD_OR(preview, indent, VXRValue());
        for (int i = 0, n = values.Kind() == VALUE_ARRAY ? values.ArrayLength() : 0; i < n; ++i)
            indent.push_back(FileValueOf(values[i]));
        file.Add("indent", std::move(indent));
    }
    // These three values come from both instances, so a lone generator or preview stores none of
    // them.
    if (hasGenerator && hasPreview)
        file.Add("sizes", {FileValueOf(TAVRIN_FIELD_OR(generator, tiers, VXRValue())),
                           FileValueOf(TAVRIN_FIELD_OR(preview, item_count, VXRValue())),
                           FileValueOf(TAVRIN_FIELD_OR(preview, collapse, VXRValue()))});
    // The snapshot is taken before the file name is worked out, so it needs no edited course.
    if (!write) {
        KVL_FIELD(controller, loaded_assignment_generator) = file.Text().c_str();
        return result;
    }
    const std::string name = StateFileName(self, other, controller);
    if (!name.empty()) tavrin::SaveAccountFile(self, other, name, file.Text());
    return result;
}

// Puts the snapshot, or else the edited course's state file, into the
// generator and its preview.
KVL_SCRIPT(sc_load_assignment_generator) {
    KVL_ENTER_SCRIPT();
    const VXRValue controller = First(self, other, assets::object::ob_persistent);
    if (!tavrin::IsLiveInstance(self, other, controller)) return result;
    // A snapshot that isn't empty wins over the file, so unsaved edits come back first.
    std::string text = tavrin::TextOf(TAVRIN_FIELD_OR(controller, loaded_assignment_generator, ""));
    if (text.empty()) {
        const std::string name = StateFileName(self, other, controller);
        const std::optional<std::string> file =
            name.empty() ? std::nullopt : tavrin::LoadAccountFileText(self, other, name, tavrin::GeneratorStateDecodes);
        if (!file || file->empty()) return result;
        text = *file;
    }
    // Each section is optional and applied on its own: a text saved without a preview still
    // restores the types.
    const tavrin::GeneratorRead read = tavrin::ReadGenerator(text);
    const VXRValue generator = First(self, other, assets::object::ob_assignment_generator);
    const VXRValue preview = First(self, other, assets::object::ob_assignment_generator_preview);
    const bool hasGenerator = tavrin::IsLiveInstance(self, other, generator);
    const bool hasPreview = tavrin::IsLiveInstance(self, other, preview);
    if (read.tiers && hasGenerator) {
        KVL_WITH(generator) {
            // An existing array is kept and written by index: with five rows present and three
            // stored, rows 3 and 4 stay as they were.
            if (KVL_SELF(list_data).Kind() != VALUE_ARRAY) KVL_SELF(list_data) = kvl::Array{};
            for (size_t k = 0; k < read.tiers->size(); ++k) {
                const std::optional<tavrin::GeneratorTier>& tier = (*read.tiers)[k];
                // A tier that could not be read keeps its place: if only the second of three is
                // missing, rows 0 and 2 are written and row 1 is untouched.
                if (!tier) continue;
                VXRValue row = kvl::Array{};
                // The three texts were escaped by Escaped on saving and are turned back here; time
                // and weight were stored unescaped.
                row(0) = tavrin::SafeForServerReverse(tier->name).c_str();
                row(1) = tavrin::SafeForServerReverse(tier->description).c_str();
                row(2) = tavrin::SafeForServerReverse(tier->tasks).c_str();
                row(3) = tier->time;
                row(4) = tier->weight;
                KVL_SELF(list_data)[int(k)] = row;
            }
        }
    }
    if (read.indent && hasPreview) {
        KVL_WITH(preview) {
            if (KVL_SELF(indent).Kind() != VALUE_ARRAY) KVL_SELF(indent) = kvl::Array{};
            // Values that could not be read are skipped without shifting the later ones.
            for (size_t i = 0; i < read.indent->size(); ++i)
                if ((*read.indent)[i]) KVL_SELF(indent)[int(i)] = *(*read.indent)[i];
        }
    }
    // Sizes come last, so the events below run with list_data and indent already restored.
    if (read.sizes && hasGenerator && hasPreview) {
        const VXRValue picker = First(self, other, assets::object::ob_view_picker);
        if (tavrin::IsLiveInstance(self, other, picker)) {
            const VXRValue counter = TAVRIN_FIELD_OR(picker, assignment_count_id, VXRValue());
            // Without a picker or counter only this number is skipped; the generator and preview
            // are still restored.
            if (tavrin::IsLiveInstance(self, other, counter)) KVL_FIELD(counter, number) = read.sizes->count;
        }
        // Set ahead of both events, so neither runs with the old collapse value.
        KVL_FIELD(preview, collapse) = read.sizes->collapse;
        KVL_WITH(generator) {
            KVL_SELF(tiers) = read.sizes->tiers;
            // Inside KVL_WITH the event runs on the generator. It follows the new tiers, and
            // update is set afterwards so that it ends true whatever the event does.
            KVL_CALL(event_user, 1);
            KVL_SELF(update) = true;
        }
        KVL_WITH(preview) {
            // The preview's tiers is never saved from the preview itself: it takes the generator's
            // stored value, which keeps the two equal.
            KVL_SELF(tiers) = read.sizes->tiers;
            KVL_SELF(item_count) = read.sizes->count;
            KVL_CALL(event_user, 0);
        }
    }
    return result;
}
