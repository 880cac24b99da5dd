// The ADO classes as automation objects, so that scripts can create them by
// class name: "ADODB.Connection" and "ADODB.Recordset", thin faces of
// Connection and Recordset with the members scripts use most.
//
//   Connection: Open(connection string[, user, password]), Execute(sql) ->
//               Recordset, Close(), State (1 open, 0 closed)
//   Recordset:  Open(sql, Connection or connection string), Close(), MoveNext(),
//               MovePrevious(), EOF, AddNew(), Update(), Delete(), Fields
//   Fields:     Count, Item(index or name) -> Field
//   Field:      Name, Value (of the current record), Type (the value's type tag)
#pragma once

#include "platform/automation/Automation.h"

namespace platform::ado {

// Enters both classes in the table (again: replaces them).
void RegisterAdoClasses(automation::AutomationClasses& classes = automation::AutomationClasses::Instance());

}  // namespace platform::ado
