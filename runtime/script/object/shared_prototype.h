#pragma once
// Shared prototypes of engine-object proxies: one prototype struct per class
// of proxy, made once and kept for the whole run, whose non-enumerable
// properties read and write the engine object through native accessors run
// with the proxy as self.
#include "runtime/script/object/object.h"

// One property of a shared prototype.
struct PropListEntry {
    const char* name;
    PropertyAccessorFunc getter;
    PropertyAccessorFunc setter;  // null: read-only
};

// Gives `object` the class name, the extensible bit and the default hooks of
// the struct model; when `sharedPrototype` is given, makes *sharedPrototype
// on first use (class prototypeClassName, object kind 29, the standard
// object prototype above it, one property per list entry, a global object)
// and makes it the object's prototype.
void JS_SharedPrototypeObjectConstructor(VXObjectBase* object, VXObjectBase** sharedPrototype, const char* className,
                                         const char* prototypeClassName, const PropListEntry* list, int count);
// Empties every slot a shared prototype was made in (the game's objects are
// all freed): the next proxy makes its prototype again.
void JS_ForgetSharedPrototypes();

// The text form of self and its prototype chain:
// "{ name : value, ... }", each link adding ", " (see the .cpp).
void F_Shared_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
