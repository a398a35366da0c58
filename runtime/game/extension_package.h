#pragma once
// The four classes that describe an extension package, as the data file's
// EXTN chunk gives it: the functions an include file provides, include
// files, options and packages. Loading modules and calling functions is the
// extension layer's (runtime/ext).
//
//  E1. Texts are owned copies; an absent text is the empty text (a getter
//      gives "" for it).
//  E2. A function's argument types are 16 slots, 2 (a number) until set;
//      type 1 is text. Its id is 0..INT32_MAX - 500000 (scripts reach it as
//      500000 + id); the chunk reader refuses others.
//  E3. Functions, include files and options are owned by their holder; an
//      index outside 0..count-1 gives null and a setter ignores it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gamedata {

#define KV_EXTENSION_TEXT(Name, field)                      \
    const char* Get##Name() const { return field.c_str(); } \
    void Set##Name(const char* text) { field = text ? text : ""; }
#define KV_EXTENSION_NUMBER(Name, field)        \
    int32_t Get##Name() const { return field; } \
    void Set##Name(int32_t value) { field = value; }

class CExtensionFunction {
public:
    virtual ~CExtensionFunction() = default;
    static void Free(CExtensionFunction* f) { delete f; }

    KV_EXTENSION_TEXT(Name, name)
    KV_EXTENSION_TEXT(ExternalName, externalName)
    KV_EXTENSION_TEXT(Script, script)
    KV_EXTENSION_NUMBER(Kind, kind)  // 12: calling-convention flag 0 when bound, else 1
    KV_EXTENSION_NUMBER(Id, id)
    KV_EXTENSION_NUMBER(ArgCount, argCount)
    KV_EXTENSION_NUMBER(ReturnType, returnType)
    int32_t GetArgType(int i) const { return i >= 0 && i < 16 ? argTypes[i] : 2; }
    void SetArgType(int i, int32_t type) {
        if (i >= 0 && i < 16) argTypes[i] = type;
    }
    // Copies everything but the owning package.
    void Assign(const CExtensionFunction& other);
    void Clear() { Assign(CExtensionFunction()); }

    std::string name, externalName, script;
    int32_t kind = 0, id = 0, argCount = -1, returnType = 2;
    int32_t argTypes[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    const class CExtensionPackage* package = nullptr;  // set by preparation
};

class CExtensionFile {
public:
    virtual ~CExtensionFile() = default;
    static void Free(CExtensionFile* f) { delete f; }

    KV_EXTENSION_TEXT(FileName, fileName)
    KV_EXTENSION_TEXT(Function_Init, initFunction)
    KV_EXTENSION_TEXT(Function_Final, finalFunction)
    KV_EXTENSION_NUMBER(Kind, kind)  // 5: functions recorded, never called
    // A negative count counts as 0; new functions are in the constructed state.
    void SetFunctionsCount(int n) { functions.resize(size_t(n < 0 ? 0 : n)); }
    void SetCFunctions(int n) { SetFunctionsCount(n); }
    int GetFunctionsCount() const { return int(functions.size()); }
    CExtensionFunction* GetFunction(int i) {
        return i >= 0 && i < GetFunctionsCount() ? &functions[size_t(i)] : nullptr;
    }
    CExtensionFunction* GetFunctionsData(int i) { return GetFunction(i); }
    void SetFunction(int i, const CExtensionFunction* f) {
        if (CExtensionFunction* slot = GetFunction(i); slot && f) slot->Assign(*f);
    }
    void SetFunctionsData(int i, const CExtensionFunction* f) { SetFunction(i, f); }
    // The first function whose external name or name is `name` exactly.
    const CExtensionFunction* FunctionFindName(const char* name) const;
    const CExtensionFunction* FunctionFindId(int id) const;
    void Clear() { *this = CExtensionFile(); }

    std::string fileName, initFunction, finalFunction;
    int32_t kind = 0;
    std::vector<CExtensionFunction> functions;
};

class CExtensionOption {
public:
    CExtensionOption() = default;
    CExtensionOption(std::string n, std::string v, int32_t k) : name(std::move(n)), value(std::move(v)), kind(k) {}
    virtual ~CExtensionOption() = default;
    static void Free(CExtensionOption* o) { delete o; }

    KV_EXTENSION_TEXT(Name, name)
    KV_EXTENSION_TEXT(Value, value)  // base64 text
    KV_EXTENSION_NUMBER(Kind, kind)  // 0 truth value, 1 number, 2 text, others no value

    std::string name, value;
    int32_t kind = 0;
};

class CExtensionPackage {
public:
    // The folder is "temp<n>", n drawn from the runtime's generator below 999.
    CExtensionPackage();
    virtual ~CExtensionPackage() = default;
    static void Free(CExtensionPackage* p) { delete p; }

    KV_EXTENSION_TEXT(Name, name)
    KV_EXTENSION_TEXT(Version, version)
    KV_EXTENSION_TEXT(Folder, folder)
    KV_EXTENSION_TEXT(ClassName, className)
    void SetIncludesCount(int n) { includes.resize(size_t(n < 0 ? 0 : n)); }
    void SetCIncludes(int n) { SetIncludesCount(n); }
    int GetIncludesCount() const { return int(includes.size()); }
    CExtensionFile* GetIncludesFile(int i) { return i >= 0 && i < GetIncludesCount() ? &includes[size_t(i)] : nullptr; }
    CExtensionFile* GetIncludes(int i) { return GetIncludesFile(i); }
    void SetOptionsCount(int n) { options.resize(size_t(n < 0 ? 0 : n)); }
    void SetCOptions(int n) { SetOptionsCount(n); }
    int GetOptionsCount() const { return int(options.size()); }
    CExtensionOption* GetOption(int i) { return i >= 0 && i < GetOptionsCount() ? &options[size_t(i)] : nullptr; }
    CExtensionOption* GetOptions(int i) { return GetOption(i); }
    // The include files in order, each with its FunctionFindName / Id.
    const CExtensionFunction* FunctionFindName(const char* name) const;
    const CExtensionFunction* FunctionFindId(int id) const;
    const CExtensionOption* OptionFindName(const char* name) const;
    // A new "temp<n>" folder, the other texts empty, no includes, no options.
    void Clear() { *this = CExtensionPackage(); }

    std::string folder, name, version, className;
    std::vector<CExtensionFile> includes;
    std::vector<CExtensionOption> options;
};

#undef KV_EXTENSION_TEXT
#undef KV_EXTENSION_NUMBER

}  // namespace gamedata
