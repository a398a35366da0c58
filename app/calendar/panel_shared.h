#pragma once
// What the side panel's actions and its row pop-up share (include after
// app/code.h): the server's removal of a file of the open account, and the
// calendar view replanned after a row's events changed.
#include <string>

#include "app/records/server_text.h"
#include "app/windows/window_shared.h"

namespace tavrin::calendar {

// Asks the server to drop file `file` of the open account's server folder
// (its user name, then its password in parentheses), each value escaped for
// the server; offline nothing is sent. The body holds the password: it is
// never logged.
inline void AskServerToRemove(CInstance* self, CInstance* other, const std::string& file) {
    using tavrin::windows::Elem;
    using tavrin::windows::Text;
    const VXRValue account = Elem(KVL_GLOBAL(accounts).Get(), 0);
    const std::string user = Text(KVL_CALL(string, Elem(account, 3)));
    const std::string password = Text(KVL_CALL(string, Elem(account, 4)));
    tavrin::windows::PostToServer(self, other, "/php/sync.php?",
                                  "action=remove&url=" + tavrin::SafeForServer(user) + "(" +
                                      tavrin::SafeForServer(password) + ")/" + tavrin::SafeForServer(file) + "&key=");
}

// The day/week, month or year view redrawn and its items rebuilt, then the
// work planned again; the dashboard rebuilt. Other rooms: nothing.
void ReplanView(CInstance* self, CInstance* other);

}  // namespace tavrin::calendar
