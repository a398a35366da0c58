// Whole files as base64 text, sprites from picture files, and the open
// dialog with the callbacks that hand a picked picture to the screen that
// asked for it (the account drop-down, the login room, the student wizard).
#include <string>

#include "app/code.h"
#include "app/records/picture_files.h"
#include "app/records/record_io.h"

namespace {

constexpr const char* kScratchFile = "temp.txt";

// The desktop build works on files directly; the browser build hands
// pictures and the picking of files to the page that hosts it.
bool Desktop([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return bool(KVL_GLOBAL(not_a_browser));
}

}  // namespace

// The base64 text of a save-area file; "" for an empty path or no file.
KVL_SCRIPT(sc_file_to_string) {
    KVL_ENTER_SCRIPT();
    const std::string path = tavrin::TextOf(KVL_ARG(0));
    if (path.empty() || !KVL_CALL_SCRIPT(sc_file_exists, path.c_str())) KVL_RETURN("");
    const VXRValue buffer = KVL_CALL(buffer_load, path.c_str());
    if (!KVL_CALL(buffer_exists, buffer)) KVL_RETURN("");
    const VXRValue text = KVL_CALL(buffer_base64_encode, buffer, 0, KVL_CALL(buffer_get_size, buffer));
    KVL_CALL(buffer_delete, buffer);
    KVL_RETURN(text);
}

// Writes the bytes of a base64 text as the file at path and indexes it;
// nothing for an empty text or path, or a text that decodes to nothing.
KVL_SCRIPT(sc_string_to_file) {
    KVL_ENTER_SCRIPT();
    const std::string text = tavrin::TextOf(KVL_ARG(0));
    const std::string path = tavrin::TextOf(KVL_ARG(1));
    if (text.empty() || path.empty()) return result;
    const VXRValue buffer = KVL_CALL(buffer_base64_decode, text.c_str());
    if (!KVL_CALL(buffer_exists, buffer)) return result;
    KVL_CALL(buffer_save, buffer, path.c_str());
    tavrin::ProtectSavedFile(self, other, path);
    KVL_CALL_SCRIPT(sc_add_to_list_of_files, path.c_str());
    KVL_CALL(buffer_delete, buffer);
    return result;
}

// A sprite from a picture file: on the desktop the file itself, in the
// browser the file's bytes as a data address.
KVL_SCRIPT(sc_sprite_add_ext) {
    KVL_ENTER_SCRIPT();
    if (Desktop(self, other))
        KVL_RETURN(KVL_CALL(sprite_add_ext, KVL_ARG(0), KVL_ARG(1), KVL_ARG(2), KVL_ARG(3), KVL_ARG(4)));
    const std::string address =
        "data:image/png;base64," + tavrin::TextOf(KVL_CALL_SCRIPT(sc_file_to_string, KVL_ARG(0)));
    KVL_RETURN(KVL_CALL(sprite_add_ext, address.c_str(), KVL_ARG(1), KVL_ARG(2), KVL_ARG(3), KVL_ARG(4)));
}

// Lets the user pick a file with the platform's open dialog for the calling
// instance: as base64 text to kv_on_file_loaded_buffer, or as text to
// kv_on_file_loaded. A cancelled dialog (or a file that cannot be read) in
// the text mode does nothing. In the browser the page picks the file and
// calls the callback itself: the filter only becomes its accept list, shown
// in debug runs.
KVL_SCRIPT(sc_get_open_filename) {
    KVL_ENTER_SCRIPT();
    KVL_GLOBAL(file_get_object) = KVL_BUILTIN(id);
    if (!Desktop(self, other)) {
        const std::string accept = tavrin::BrowserAcceptList(tavrin::TextOf(KVL_CALL(string, KVL_ARG(0))));
        KVL_CALL_SCRIPT(sc_show_message, accept.c_str());
        return result;
    }
    const VXRValue path = KVL_CALL(get_open_filename, KVL_ARG(0), KVL_ARG(1));
    if (KVL_ARG(2)) {
        KVL_CALL_SCRIPT(kv_on_file_loaded_buffer, KVL_CALL_SCRIPT(sc_file_to_string, path), path);
        return result;
    }
    if (tavrin::TextOf(path).empty()) return result;
    const VXRValue file = KVL_CALL(file_text_open_read, path);
    if (file.AsReal() == -1) return result;
    std::string text;
    while (!KVL_CALL(file_text_eof, file)) text += tavrin::TextOf(KVL_CALL(file_text_readln, file));
    KVL_CALL(file_text_close, file);
    KVL_CALL_SCRIPT(kv_on_file_loaded, text.c_str(), path);
    return result;
}

// A picked picture as base64 text: the receiver in file_get_object gets it
// as a new sprite in its slot, the sprite it held deleted unless it is the
// default profile picture.
KVL_SCRIPT(kv_on_file_loaded_buffer) {
    KVL_ENTER_SCRIPT();
    const VXRValue buffer = KVL_CALL(buffer_base64_decode, KVL_CALL(string, KVL_ARG(0)));
    if (!KVL_CALL(buffer_exists, buffer)) return result;
    const VXRValue receiver = KVL_GLOBAL(file_get_object);
    if (tavrin::IsLiveInstance(self, other, receiver)) {
        KVL_WITH(receiver) {
            const double object = KVL_BUILTIN(object_index).AsReal();
            const bool selector = object == double(assets::object::ob_account_selector);
            const bool login = object == double(assets::object::ob_login);
            const bool wizard = object == double(assets::object::ob_student_wizard);
            if (!selector && !login && !wizard) continue;
            if (selector && (KVL_SELF(list).Kind() == VALUE_UNSET || KVL_SELF(list).Get().ArrayLength() == 0 ||
                             KVL_SELF(list)[0].Get().Kind() != VALUE_ARRAY))
                continue;
            VXRValue old;
            if (selector) old = KVL_SELF(list)[0][0];
            if (login && KVL_SELF(image).Kind() != VALUE_UNSET) old = KVL_SELF(image);
            if (wizard && KVL_SELF(sprite).Kind() != VALUE_UNSET) old = KVL_SELF(sprite);
            if (tavrin::IsIndexValue(old) && old.AsReal() != -1 &&
                old.AsReal() != double(assets::sprite::sp_profile_default) && KVL_CALL(sprite_exists, old))
                KVL_CALL(sprite_delete, old);
            KVL_CALL(buffer_save, buffer, kScratchFile);
            const VXRValue sprite = KVL_CALL_SCRIPT(sc_sprite_add_ext, kScratchFile, 1, 0, 0, true);
            KVL_CALL(file_delete, kScratchFile);
            if (selector) KVL_SELF(list)[0][0] = sprite;
            if (login) KVL_SELF(image) = sprite;
            if (wizard) KVL_SELF(sprite) = sprite;
            KVL_SELF(save_loading) = true;
            if (login && KVL_SELF(finish_id).Kind() != VALUE_UNSET) {
                const VXRValue finish = KVL_SELF(finish_id);
                if (tavrin::IsLiveInstance(self, other, finish)) KVL_FIELD(finish, disabled) = true;
            }
        }
    }
    KVL_CALL(buffer_delete, buffer);
    return result;
}

// A picked file as text: nothing takes it.
KVL_SCRIPT(kv_on_file_loaded) {
    KVL_ENTER_SCRIPT();
    return result;
}
