/*
 * Asks the user for a path to open or save, in a zenity dialog where there is one and otherwise in
 * a panel drawn with GL in the game view. Both public calls go through FilePanel, which turns to
 * GlPanel only when zenity gave no answer at all, and which keeps the folder of a returned path as
 * a later starting place. GlPanel runs a frame loop of its own: each pass draws s_panel, reads the
 * mouse and keys, and may change s_panel for the next pass. The name line is the input system's
 * shared string, so GlPanel saves it beforehand and restores it afterwards. Either way a saved
 * name gets an allowed extension, and it is the completed name that is checked for an existing
 * file.
 */
#include "platform/file_panels.h"

#include <dirent.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/app_delegate.h"
#include "platform/gl_standin.h"
#include "platform/message_window.h"
#include "platform/zenity.h"
#include "runtime/core/console.h"
#include "runtime/core/utf8.h"
#include "runtime/run/input/input_state.h"

namespace kvplatform {

namespace {

const char* const kRule = "-------------------------------";

// The parts of `text` between separators; the empty text is one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    // Neighbouring or final separators give empty parts: "a;;b" yields "a", "" and "b".
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Every "*." is cut out before splitting, so "*.png;*.jpg" becomes "png;jpg" and adds "png" and
// "jpg". Empty pieces are added too; Usable and FilePanelEntries drop them.
void AddExtensions(std::string pattern, std::vector<std::string>* out) {
    for (size_t at; (at = pattern.find("*.")) != std::string::npos;) pattern.erase(at, 2);
    for (const std::string& piece : Split(pattern, ';')) {
        dbg_csol->Output("filter extension=%s\n", piece.c_str());
        out->push_back(piece);
    }
}

// The non-empty extensions; none when no usable one is left (every file).
std::vector<std::string> Usable(const char* filter) {
    std::vector<std::string> usable;
    if (!filter) return usable;
    if (const auto list = parseFilterString(filter))
        for (const std::string& e : *list)
            if (!e.empty()) usable.push_back(e);
    return usable;
}

// stat follows links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Regular files, also through a link; devices, pipes and sockets do not count.
bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Something other than a folder is at the path (a link counts, dangling or
// not): a save there would replace it.
bool IsTaken(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// An absolute name replaces the folder, so a user can type "/tmp/a.txt" from anywhere. The root is
// handled apart to avoid "//name".
std::string Join(const std::string& folder, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// "/home/a" gives "/home"; "/home", "/" and a text without a slash give "/". The folder must come
// without a final slash, or only that slash would be removed.
std::string Parent(const std::string& folder) {
    const size_t slash = folder.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is returned.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// F5: the question asked before a save replaces a file.
std::string ReplaceQuestion(const std::string& path) {
    return "A file named \"" + BaseName(path) + "\" already exists. Do you want to replace it?";
}

// Falls back to "/" when getcwd fails, for instance on a path longer than the buffer.
std::string CurrentFolder() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

// ---- Where a panel starts (F3) ------------------------------------------------------------

// The folder of the last path a panel returned ("" none yet).
std::string s_lastFolder;

// HOME counts only when it is absolute and names an existing folder; next comes the user's passwd
// entry, and "" when neither serves.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/' && IsFolder(home)) return home;
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir && IsFolder(user->pw_dir)) return user->pw_dir;
    return "";
}

// Without its final "/" (but "/" itself).
std::string Trimmed(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Tries the caller's folder, the last folder used, the home folder and the current folder in that
// order, so the result is never empty. The last folder is checked again because it may have been
// removed since.
std::string StartFolder(const char* folder) {
    if (folder && *folder && IsFolder(folder)) return Trimmed(folder);
    if (!s_lastFolder.empty() && IsFolder(s_lastFolder)) return s_lastFolder;
    const std::string home = HomeFolder();
    return Trimmed(home.empty() ? CurrentFolder() : home);
}

// ---- Zenity (F1) ------------------------------------------------------------------------

std::vector<std::string> ZenityArgs(bool save, const char* filter, const char* name, const char* folder,
                                    const char* title) {
    std::vector<std::string> args{"--file-selection"};
    if (save) {
        args.emplace_back("--save");
        args.emplace_back("--confirm-overwrite");
    }
    if (title && *title) args.emplace_back(std::string("--title=") + title);
    const std::vector<std::string> extensions = Usable(filter);
    // A folder with its final "/" opens that folder; with a name, the name
    // is filled in.
    const std::string start = StartFolder(folder);
    // Starting in "/home/a" with the name "map" and the extension "png", a save gets
    // "/home/a/map.png", so zenity's own overwrite question concerns the completed name. An open
    // passes the name unchanged, and without a name the result is "/home/a/".
    args.push_back("--filename=" + (name && *name  ? Join(start, save ? WithAllowedExtension(name, extensions) : name)
                                    : start == "/" ? start
                                                   : start + "/"));
    if (!extensions.empty()) {
        std::string patterns;
        for (const std::string& e : extensions) patterns += " *." + e;
        // For "png" and "jpg" this reads "Allowed files | *.png *.jpg".
        args.push_back("--file-filter=Allowed files |" + patterns);
    }
    return args;
}

// F5 for a name zenity returned: zenity asked about the name as typed, so
// when the filter's extension is added to it and that name is taken, it is
// asked about here. True to write `path`; false to choose again (No), with
// `failed` set when the question could not be shown.
bool ZenityMayReplace(const std::string& typed, const std::string& path, const char* title, bool* failed) {
    *failed = false;
    // An unchanged path was already covered by zenity's own question, and a free one needs none.
    if (path == typed || !IsTaken(path)) return true;
    // Without --no-markup, a "&" or "<" in the file name would be read as markup.
    std::vector<std::string> args{"--question", "--no-markup", "--text=" + ReplaceQuestion(path)};
    if (title && *title) args.emplace_back(std::string("--title=") + title);
    const ZenityResult r = Zenity_Run(args);
    *failed = r.exitCode < 0;
    return r.exitCode == 0;
}

// ---- The GL panel (F2) ------------------------------------------------------------------------

constexpr int kRowHeight = 20;

// The middle three quarters of the view: 800 x 600 gives a panel of 600 x 450 at (100, 75). The
// other rectangles are derived from it.
MessageRect PanelRect(int w, int h) { return {w / 8, h / 8, 3 * w / 4, 3 * h / 4}; }

// The 50 pixels above hold the title and folder, the 70 below the name line and buttons. In an 800
// x 600 view (450 - 120) / 20 gives 16 rows; a very small view still has one.
int VisibleRows(int w, int h) { return std::max(1, (PanelRect(w, h).height - 50 - 70) / kRowHeight); }

// The index counts rows on screen, not entries; PanelPass adds the scroll offset to find the
// entry.
MessageRect RowRect(int w, int h, int index) {
    const MessageRect p = PanelRect(w, h);
    return {p.x + 10, p.y + 50 + index * kRowHeight, p.width - 20, kRowHeight};
}

MessageRect NameRect(int w, int h) {
    const MessageRect p = PanelRect(w, h);
    return {p.x + 10, p.y + p.height - 60, p.width - 20, kRowHeight};
}

// The first button starts 190 pixels from the panel's right edge and Cancel 100; at 80 wide each,
// that leaves 10 between them and 20 at the edge.
MessageRect ButtonRect(int w, int h, bool cancel) {
    const MessageRect p = PanelRect(w, h);
    return {p.x + p.width - (cancel ? 100 : 190), p.y + p.height - 30, 80, kRowHeight};
}

// Two clicks on one row within this time are a double click.
constexpr auto kDoubleClickTime = std::chrono::milliseconds(400);

// The state of the GL panel, reset each time GlPanel starts. It outlives the panel, so the last
// folder can still be read after closing.
struct SFilePanel {
    bool save = false;
    std::string title;
    // Empty optional: no filter, every file is listed.
    std::optional<std::vector<std::string>> extensions;
    std::vector<std::string> usable;  // the save panel's extensions (F4)
    std::string folder;
    std::vector<FilePanelEntry> entries;
    int scroll = 0;
    // The left button's state at the previous pass; a click is the change from down to up.
    bool wasDown = false;
    bool closed = false;
    // Still empty when the panel closed by being cancelled.
    std::optional<std::string> result;
    int selected = -1;  // the entry a click selected, -1 none
    std::chrono::steady_clock::time_point lastClick;
    // The path a save would replace while the panel asks about it (F5).
    std::optional<std::string> replacing;
};

SFilePanel s_panel;

// Turns the shared string's code points into UTF-8, stopping at its count or at the first zero,
// whichever comes first.
std::string TypedText() {
    std::string text;
    // The count belongs to the input system, so it is clamped to keep the reads below in bounds.
    const int n = std::clamp(g_IO_String_Curr, 0, IO_STRING_MAX);
    for (int i = 0; i < n && g_mac_IO_String[i] != 0; ++i) {
        char bytes[4];
        char* out = bytes;
        utf8_add_char(&out, g_mac_IO_String[i]);
        text.append(bytes, size_t(out - bytes));
    }
    return text;
}

// Scroll and selection are indices into the old list, so they are reset along with it.
void Enter(const std::string& folder) {
    s_panel.folder = folder;
    s_panel.entries = FilePanelEntries(folder, s_panel.extensions);
    s_panel.scroll = 0;
    s_panel.selected = -1;
}

// Only marks the panel closed; GlPanel leaves its loop once the pass has finished drawing.
void Close(std::optional<std::string> result) {
    s_panel.closed = true;
    s_panel.result = std::move(result);
}

// Acts on the name line as Return, the first button or a double click does. A folder is entered,
// an open needs an existing regular file, and a save needs an existing parent folder. Anything
// else, an empty name included, leaves the panel open as it was.
void Accept() {
    const std::string name = TypedText();
    if (name.empty()) return;
    const std::string path = Join(s_panel.folder, name);
    if (IsFolder(path)) {
        Enter(path);
        IO_String_Set("");
    } else if (!s_panel.save) {
        if (IsFile(path)) Close(path);
    } else if (IsFolder(Parent(path))) {
        // F4, F5: the name that will be written is the one asked about.
        const std::string written = WithAllowedExtension(path, s_panel.usable);
        // Typing "map" under a "png" filter checks "map.png". If that is taken the panel stays
        // open, and the next pass shows the question.
        if (IsTaken(written))
            s_panel.replacing = written;
        else
            Close(written);
    }
}

// A click on entry `index`: a folder is entered; a file is selected, its
// name put on the name line, and a second click on it soon after takes it.
void Choose(int index, std::chrono::steady_clock::time_point now) {
    // A copy, so it stays valid when Enter replaces the list.
    const FilePanelEntry entry = s_panel.entries[size_t(index)];
    if (entry.folder) {
        Enter(entry.name == ".." ? Parent(s_panel.folder) : Join(s_panel.folder, entry.name));
        return;
    }
    // The selection must already be this entry. Enter clears it, so a click made in the previous
    // folder cannot count as the first of two.
    const bool twice = s_panel.selected == index && now - s_panel.lastClick <= kDoubleClickTime;
    s_panel.selected = index;
    s_panel.lastClick = now;
    // Must come before Accept, which reads the name from this line.
    IO_String_Set(entry.name.c_str());
    if (twice) Accept();
}

// Draws from the rectangle's top left corner, dx pixels in. Its width and height play no part, so
// PanelPass can pass zeros for them.
void Text(const MessageRect& r, int dx, const std::string& text) {
    standin::DrawText(float(r.x + dx), float(r.y), text.substr(0, Utf8CutLength(text.c_str(), 250)).c_str(), 0x000000,
                      1.0f);
}

void Fill(const MessageRect& r, uint32_t colour) {
    standin::FillRect(float(r.x), float(r.y), float(r.x + r.width), float(r.y + r.height), colour, 1.0f);
}

// The OK and Cancel buttons, drawn with `labels`; which was clicked.
void Buttons(int w, int h, const char* const labels[2], bool down, bool click, bool pressed[2]) {
    // Index 0 is the accepting button and 1 is Cancel; both entries of pressed are written on each
    // call.
    for (int cancel = 0; cancel < 2; ++cancel) {
        const MessageRect b = ButtonRect(w, h, cancel != 0);
        const bool inside = b.Contains(g_MouseX, g_MouseY);
        MessageWindow_DrawButton(b, labels[cancel], inside, down, 0xA8A8A8);
        pressed[cancel] = inside && click;
    }
}

// One frame: everything is drawn and input is read against the same rectangles. At most one action
// follows from a pass, with cancelling tried first, then accepting, then a click on a row.
void PanelPass() {
    int w = 0, h = 0;
    MessageWindow_RenderSize(&w, &h);
    standin::BeginDraw(w, h);
    const MessageRect p = PanelRect(w, h);
    Fill(p, 0xD0D0D0);
    Text({p.x + 10, p.y + 5, 0, 0}, 0, s_panel.title);
    Text({p.x + 10, p.y + 25, 0, 0}, 0, s_panel.folder);

    const bool down = (g_DoMouseButton & 1u) != 0;
    // True for the single pass in which the button is found released.
    const bool click = !down && s_panel.wasDown;
    s_panel.wasDown = down;
    // Three rows a notch. The flags are cleared on the next line so that one notch does not scroll
    // again in the following pass.
    const int wheel = (g_MouseWheelDown ? 3 : 0) - (g_MouseWheelUp ? 3 : 0);
    g_MouseWheelUp = g_MouseWheelDown = 0;
    bool pressed[2] = {false, false};

    if (s_panel.replacing) {
        // F5: the list gives way to the question until it is answered.
        const MessageRect q = RowRect(w, h, 0);
        Fill({q.x, q.y, q.width, 3 * kRowHeight}, 0xFFFFFF);
        Text(q, 4, ReplaceQuestion(*s_panel.replacing));
        const char* const labels[2] = {"Replace", "Cancel"};
        Buttons(w, h, labels, down, click, pressed);
        // Escape or Cancel here only withdraws the question; the list and the typed name come back
        // in the next pass.
        if (MessageWindow_TakeKeyEdge(27) || pressed[1])
            s_panel.replacing.reset();
        else if (MessageWindow_TakeKeyEdge(13) || pressed[0])
            Close(*s_panel.replacing);
        // Returning here keeps the same click or key from also reaching the list and its buttons.
        return;
    }

    const int rows = VisibleRows(w, h);
    // With 40 entries and 16 rows the last offset is 24. It is worked out anew each pass, so the
    // offset stays in range if the view changes size.
    const int maxScroll = std::max(0, int(s_panel.entries.size()) - rows);
    s_panel.scroll = std::clamp(s_panel.scroll + wheel, 0, maxScroll);

    // Remembered and acted on after the loop, because Choose may replace the entries being walked.
    int chosen = -1;
    for (int i = 0; i < rows && s_panel.scroll + i < int(s_panel.entries.size()); ++i) {
        const int index = s_panel.scroll + i;
        const FilePanelEntry& entry = s_panel.entries[size_t(index)];
        const MessageRect r = RowRect(w, h, i);
        const bool inside = r.Contains(g_MouseX, g_MouseY);
        // Selection takes precedence over hovering, and hovering over the stripes, which follow
        // the row on screen and so stay put while scrolling.
        Fill(r, index == s_panel.selected ? 0x8080E0 : inside ? 0xC0C0FF : (i % 2 ? 0xE8E8E8 : 0xF4F4F4));
        Text(r, 4, entry.folder ? entry.name + "/" : entry.name);
        if (inside && click) chosen = index;
    }
    const MessageRect nameRect = NameRect(w, h);
    Fill(nameRect, 0xFFFFFF);
    Text(nameRect, 4, TypedText());

    const char* const labels[2] = {s_panel.save ? "Save" : "Open", "Cancel"};
    Buttons(w, h, labels, down, click, pressed);

    if (MessageWindow_TakeKeyEdge(27) || pressed[1])
        Close(std::nullopt);
    else if (MessageWindow_TakeKeyEdge(13) || pressed[0])
        Accept();
    else if (chosen >= 0)
        Choose(chosen, std::chrono::steady_clock::now());
}

// Blocks until the panel is closed, drawing frames itself meanwhile. The result is empty when the
// user cancels or the wait reports an end.
std::optional<std::string> GlPanel(bool save, const char* filter, const char* name, const char* folder,
                                   const char* title) {
    s_panel = {};
    s_panel.save = save;
    s_panel.title = title && *title ? title : save ? "Save" : "Open";
    s_panel.extensions = filter ? parseFilterString(filter) : std::nullopt;
    if (save) s_panel.usable = Usable(filter);
    Enter(StartFolder(folder));
    // The string is shared with the running game, so its text is kept here and put back once the
    // panel is done.
    const std::string typedBefore = IO_String_Get();
    // A save shows its suggested name with the extension already added; an open shows it as given,
    // and a null name leaves the line empty.
    IO_String_Set(name && *name && save ? WithAllowedExtension(name, s_panel.usable).c_str() : name ? name : "");
    s_panel.wasDown = (g_DoMouseButton & 1u) != 0;
    // Paired with the resume after the loop. The loop has no return inside it, so each way out
    // passes that call.
    MessageWindow_Pause();
    while (!s_panel.closed) {
        Delegate_BeginFrame();
        PanelPass();
        Delegate_EndFrame();
        // Leaves before waiting, so a closed panel does not wait for another turn.
        if (s_panel.closed) break;
        if (!MessageWindow_Wait()) Close(std::nullopt);
    }
    MessageWindow_Resume();
    IO_String_Set(typedBefore.c_str());
    return s_panel.result;
}

std::optional<std::string> FilePanel(bool save, const char* filter, const char* name, const char* folder,
                                     const char* title) {
    std::optional<std::string> result;
    // Tells a cancelled dialog from one that could not run: after a cancel no GL panel may follow,
    // after a failed start it should.
    bool answered = false;
    if (Zenity_Available()) {
        std::string again, againFolder;  // the name and folder of a choice not to replace
        // Each round clears the flag, and only a refused replacement sets it again.
        for (bool choosing = true; choosing;) {
            choosing = false;
            const ZenityResult r =
                Zenity_Run(again.empty() ? ZenityArgs(save, filter, name, folder, title)
                                         : ZenityArgs(save, filter, again.c_str(), againFolder.c_str(), title));
            // If this happens in a later round, answered is already true, so the GL panel stays
            // out and the result is empty.
            if (r.exitCode < 0) break;
            answered = true;
            if (r.exitCode != 0 || r.output.empty()) break;
            if (!save) {
                result = r.output;
                break;
            }
            // An open returned its path unaltered above; only a save gets the extension added.
            const std::string written = WithAllowedExtension(r.output, Usable(filter));
            bool failed = false;
            // If the question itself could not be shown, neither branch runs and nothing is
            // returned, so the file is not replaced unasked.
            if (ZenityMayReplace(r.output, written, title, &failed)) {
                result = written;
            } else if (!failed) {
                // Typing "/home/a/map" and refusing to replace "map.png" reopens the dialog in
                // "/home/a" with "map.png" filled in.
                again = BaseName(written);
                againFolder = Parent(written);
                choosing = true;
            }
        }
    }
    if (!answered && MessageWindow_CanShow()) result = GlPanel(save, filter, name, folder, title);
    // A cancelled panel leaves the remembered folder alone.
    if (result) s_lastFolder = Parent(*result);
    dbg_csol->Output("%s return = %s\n", save ? "VXGetSaveFileName" : "VXGetOpenFileName",
                     result ? result->c_str() : "(null)");
    return result;
}

}  // namespace

// Takes either a bare pattern or pairs of description and pattern separated by "|".
// "Images|*.png;*.jpg|Text|*.txt" gives "png", "jpg" and "txt". An empty optional means no
// filtering, and comes from a null filter or a lone wildcard.
std::optional<std::vector<std::string>> parseFilterString(const char* filter) {
    if (!filter) return std::nullopt;
    dbg_csol->Output("%s\n", kRule);
    dbg_csol->Output("filters - original %s\n", filter);
    const std::vector<std::string> parts = Split(filter, '|');
    std::vector<std::string> list;
    if (parts.size() == 1) {
        const std::string& only = parts[0];
        if (only == "*" || only == "*." || only == "*.*" || only == ".*") {
            dbg_csol->Output("%s\n", kRule);
            return std::nullopt;
        }
        AddExtensions(only, &list);
    } else {
        // The odd parts are the patterns; the even ones are descriptions and are skipped.
        for (size_t i = 1; i < parts.size(); i += 2) AddExtensions(parts[i], &list);
    }
    dbg_csol->Output("%s\n", kRule);
    return list;
}

std::optional<std::string> OpenFilePanel(const char* filter, const char* name, const char* folder, const char* title) {
    return FilePanel(false, filter, name, folder, title);
}

std::optional<std::string> SaveFilePanel(const char* filter, const char* name, const char* folder, const char* title) {
    return FilePanel(true, filter, name, folder, title);
}

// With "png" and "jpg" allowed, "map" becomes "map.png", "map.JPG" stays as it is, and "map.txt"
// becomes "map.txt.png": the first extension is appended, never exchanged. An empty list or one
// containing "*" accepts any name.
std::string WithAllowedExtension(const std::string& path, const std::vector<std::string>& extensions) {
    if (extensions.empty() || std::find(extensions.begin(), extensions.end(), "*") != extensions.end()) return path;
    // Only the last component is examined, so a dot in a folder's name does not count as an
    // extension.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    for (const std::string& e : extensions) {
        // The length test comes first: it keeps the index for the dot in range and demands at
        // least one character before it, so ".png" alone does not pass as having the extension.
        if (name.size() <= e.size() + 1 || name[name.size() - e.size() - 1] != '.') continue;
        if (strcasecmp(name.c_str() + name.size() - e.size(), e.c_str()) == 0) return path;
    }
    return path + "." + extensions.front();
}

// Lists folders before files, each group sorted by byte value, so "Z" comes before "a". A folder
// that cannot be opened yields just "..", or nothing for the root.
std::vector<FilePanelEntry> FilePanelEntries(const std::string& folder,
                                             const std::optional<std::vector<std::string>>& extensions) {
    std::vector<FilePanelEntry> folders, files;
    std::vector<std::string> allowed;
    if (extensions)
        for (const std::string& e : *extensions)
            if (!e.empty()) allowed.push_back("." + e);
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* d = readdir(dir)) {
            const std::string name = d->d_name;
            // Leaves out hidden names and with them the system's own "." and ".." entries.
            if (name.empty() || name[0] == '.') continue;
            if (IsFolder(Join(folder, name))) {
                folders.push_back({name, true});
                continue;
            }
            const bool match =
                allowed.empty() || std::any_of(allowed.begin(), allowed.end(), [&](const std::string& e) {
                    // The name must be longer than the ending. Case matters here, unlike in
                    // WithAllowedExtension: "a.PNG" is not listed for "png".
                    return name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
                });
            if (match) files.push_back({name, false});
        }
        closedir(dir);
    }
    const auto byName = [](const FilePanelEntry& a, const FilePanelEntry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    std::vector<FilePanelEntry> entries;
    // Added after sorting so that it stays on top; the root has no parent to offer.
    if (folder != "/") entries.push_back({"..", true});
    entries.insert(entries.end(), folders.begin(), folders.end());
    entries.insert(entries.end(), files.begin(), files.end());
    return entries;
}

// Uses the same function as the drawing, so a point inside the result hits the row on screen. The
// index is the row's position, without the scroll offset.
void FilePanelRowRect(int renderWidth, int renderHeight, int index, int* x, int* y, int* width, int* height) {
    const MessageRect r = RowRect(renderWidth, renderHeight, index);
    *x = r.x, *y = r.y, *width = r.width, *height = r.height;
}

void FilePanelButtonRect(int renderWidth, int renderHeight, bool cancel, int* x, int* y, int* width, int* height) {
    const MessageRect r = ButtonRect(renderWidth, renderHeight, cancel);
    *x = r.x, *y = r.y, *width = r.width, *height = r.height;
}

// Refers to live state: the text changes as folders are entered, remains after the panel closes,
// and is empty before the first GL panel. Zenity dialogs do not affect it.
const std::string& FilePanelFolder() { return s_panel.folder; }

}  // namespace kvplatform
