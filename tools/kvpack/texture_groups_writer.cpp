/*
 * Writes the texture group table and takes the pages of groups with a non-zero kind out of the
 * data file into side files. The table goes out in two passes, records first and then the index
 * lists they point to. Moving pages empties their bytes in game.textures and hands them to
 * game.sideFiles, so code that needs those bytes has to run before it.
 */
#include "tools/kvpack/texture_groups_writer.h"

namespace kvpack {

void WriteTextureGroups(ImageWriter& w, const std::vector<TextureGroup>& groups) {
    w.BeginChunk("TGIN");
    w.I32(1);
    const uint32_t slots = w.AssetList(uint32_t(groups.size()));
    std::vector<uint32_t> listsAt;
    for (size_t i = 0; i < groups.size(); ++i) {
        const TextureGroup& g = groups[i];
        w.Patch(slots + uint32_t(4 * i), w.Here());
        w.Str(g.name.empty() ? std::nullopt : std::optional<std::string>(g.name));
        w.Str(g.directory.empty() ? std::nullopt : std::optional<std::string>(g.directory));
        w.Str(g.extension.empty() ? std::nullopt : std::optional<std::string>(g.extension));
        w.I32(g.kind);
        // Remembers where this record's four list offsets are, since the lists are written only
        // after the last record.
        listsAt.push_back(w.Here());
        for (int l = 0; l < 4; ++l) w.U32(0);
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        const TextureGroup& g = groups[i];
        const std::vector<int32_t>* lists[4] = {&g.textures, &g.sprites, &g.fonts, &g.tilesets};
        for (int l = 0; l < 4; ++l) {
            // An empty list still gets an address and a count of 0, so no offset stays zero.
            w.Patch(listsAt[i] + uint32_t(4 * l), w.Here());
            w.I32(int32_t(lists[l]->size()));
            for (int32_t v : *lists[l]) w.I32(v);
        }
    }
    w.EndChunk();
}

namespace {

// A relative path that stays inside the output folder.
bool StaysInside(const std::string& path) {
    if (path.empty() || path[0] == '/') return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find('/', start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Compares whole parts: "a/../b" is refused even though it would end up inside, while
        // "a..b/c" passes.
        if (part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

}  // namespace

void MoveDynamicPages(Game& game, std::vector<std::string>& problems) {
    for (const TextureGroup& g : game.textureGroups) {
        if (g.kind == 0) continue;
        for (size_t p = 0; p < g.textures.size(); ++p) {
            const int32_t t = g.textures[p];
            const std::string where = "texture_groups[" + g.name + "]";
            // Also catches a page listed twice in such groups: its bytes are gone after the first
            // move, so the second listing is reported.
            if (t < 0 || size_t(t) >= game.textures.size() || !game.textures[size_t(t)] ||
                game.textures[size_t(t)]->data.empty()) {
                problems.push_back(where + ": page " + std::to_string(t) + " has no bytes to write beside the data file");
                continue;
            }
            // The number is the page's position in its group, not its texture index, and the
            // extension must bring its own dot: directory "tex", name "level", position 1 and
            // ".png" give "tex/level_1.png".
            const std::string path =
                (g.directory.empty() ? "" : g.directory + "/") + g.name + "_" + std::to_string(p) + g.extension;
            if (!StaysInside(path)) {
                problems.push_back(where + ": \"" + path + "\" leaves the output folder");
                continue;
            }
            Texture& texture = *game.textures[size_t(t)];
            // Keeps the same number as the file name, so the two must stay in step.
            texture.kept20 = int32_t(p);
            game.sideFiles.push_back({path, std::move(texture.data)});
            // A moved-from vector has no promised content. Clearing it makes sure the page counts
            // as empty from here on.
            texture.data.clear();
        }
    }
}

}  // namespace kvpack
