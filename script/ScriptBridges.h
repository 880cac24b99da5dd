// Script classes that reach outside the system: COMObject (and its second
// name Reference) drives automation objects made by class name, DLLObject
// loads a library and calls its exports, Buffer packs and unpacks bytes for
// such calls.
//
// The system binds them to no runner of its own: event and tool scripts may
// come from elsewhere and must not run native code. A host that wants them
// calls BindScriptBridges on its runner.
//
// Scripts see ids, never addresses: m_pDispatch, m_hDLL and m_pPointer are
// read-only numbers naming live objects, and Buffer's m_nLen is read-only;
// the methods use the object's own state. Every failed call answers null and
// leaves m_nErrorCode (0 after success) and m_strErrorDesc on its object, and
// a failed construction leaves them on the constructor; the script goes on.
#pragma once

class LJsRun;

// Defines the four constructors on the runner's scope and enters the ADO
// classes in the class table. False when the scope is not set up or the
// engine refused a definition.
bool BindScriptBridges(LJsRun& runner);
