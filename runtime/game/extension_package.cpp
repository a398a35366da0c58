/*
 * Implements the copying and lookups of extension packages. A package asks its include files in
 * order, each file scans its own functions, and the first match wins; the pointers returned lead
 * into the holders' vectors, so resizing those invalidates them.
 */
#include "runtime/game/extension_package.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/random.h"

namespace gamedata {

void CExtensionFunction::Assign(const CExtensionFunction& other) {
    // The package pointer is left out, so a function keeps its owner when it is overwritten or
    // cleared.
    name = other.name;
    externalName = other.externalName;
    script = other.script;
    kind = other.kind;
    id = other.id;
    argCount = other.argCount;
    std::copy(std::begin(other.argTypes), std::end(other.argTypes), argTypes);
    returnType = other.returnType;
}

const CExtensionFunction* CExtensionFile::FunctionFindName(const char* name) const {
    if (!name) return nullptr;
    // Either name matches, and order in the list decides, not which of the two names matched.
    for (const CExtensionFunction& f : functions)
        if (f.externalName == name || f.name == name) return &f;
    return nullptr;
}

const CExtensionFunction* CExtensionFile::FunctionFindId(int id) const {
    for (const CExtensionFunction& f : functions)
        if (f.id == id) return &f;
    return nullptr;
}

// Each construction draws from the runtime's generator, also through Clear, and so shifts later
// draws.
CExtensionPackage::CExtensionPackage() : folder("temp" + std::to_string(VXRandom(999))) {}

const CExtensionFunction* CExtensionPackage::FunctionFindName(const char* name) const {
    for (const CExtensionFile& file : includes)
        if (const CExtensionFunction* f = file.FunctionFindName(name)) return f;
    return nullptr;
}

const CExtensionFunction* CExtensionPackage::FunctionFindId(int id) const {
    for (const CExtensionFile& file : includes)
        if (const CExtensionFunction* f = file.FunctionFindId(id)) return f;
    return nullptr;
}

const CExtensionOption* CExtensionPackage::OptionFindName(const char* name) const {
    if (!name) return nullptr;
    for (const CExtensionOption& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

}  // namespace gamedata
