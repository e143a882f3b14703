#pragma once
// Named enumerations whose values are objects with names.
//
// Every member is itself an object of the enumeration's class (or of a class derived from
// it) and carries its own name. The members are collected lazily: the first `find` calls
// `registerMembers`, which adds them with `add`.
//
// Enumerations and their members live for the whole process and are never destroyed;
// reaching the destructor stops the process. Define them so that no destructor runs at
// exit, for example `static Mode& normal = *new Mode("normal");`.

#include <string>
#include <vector>

class SmartEnum {
public:
    explicit SmartEnum(const char* name);
    SmartEnum(const SmartEnum&) = delete;
    SmartEnum& operator=(const SmartEnum&) = delete;

    // Never returns: logs an assertion line and traps.
    virtual ~SmartEnum();

    // The first member, in registration order, whose name equals `name` exactly (same length
    // and bytes), or null. The first call registers the members. [any thread once the first
    // call has returned; that first call is made on one thread before others use the enumeration]
    virtual SmartEnum* find(const char* name);

    // Adds every member of the enumeration with `add`, in the enumeration's order.
    virtual void registerMembers() = 0;

    // Appends the member's address to the member list; the member is not owned.
    void add(SmartEnum* member);

    const std::string& getName() const { return name; }

protected:
    std::string name;
    std::vector<SmartEnum*> members;
    bool registered = false;
};
