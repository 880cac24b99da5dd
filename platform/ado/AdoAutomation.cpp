/*
 * Lets scripts drive Connection and Recordset through automation objects. Each object lists its
 * member names, and Call receives a member as its position in that list, checks the arguments, and
 * passes the work on with texts converted between UTF-16 and UTF-8. Execute wraps its result in a
 * RecordsetFace; Fields and Item then hand out objects that hold a reference to that face and ask
 * it for the live recordset on each call. Members cannot be assigned, so scripts read field values
 * but do not set them.
 */
#include "platform/ado/AdoAutomation.h"

#include "platform/CodePage.h"
#include "platform/ado/Ado.h"

namespace platform::ado {
namespace {

using automation::AutomationError;
using automation::AutomationObject;
using automation::AutomationRef;
using automation::Variant;
using enum automation::VarType;

// Numbers and other types are refused, not converted to text.
std::string Text(const Variant& value) {
    if (value.Type() != VT_BSTR) throw AutomationError("参数错误");
    return Utf16ToUtf8(value.AsBstr());
}

void RefusePut(bool put) {
    if (put) throw AutomationError("属性是只读的");
}

// Both bounds are inclusive. Call it before indexing args.
void NeedArgs(const std::vector<Variant>& args, size_t least, size_t most) {
    if (args.size() < least || args.size() > most) throw AutomationError("参数错误");
}

class ConnectionFace : public AutomationObject {
public:
    // Throws both when Open was never called and after Close. The shared pointer lets a recordset
    // keep the connection beyond this object.
    std::shared_ptr<Connection> Live() const {
        if (!connection_ || !connection_->IsOpen()) throw AutomationError("连接未打开");
        return connection_;
    }

protected:
    const std::vector<std::u16string_view>& MemberNames() const override {
        // The order is tied to the case numbers in Call: a name inserted in the middle shifts the
        // later cases, and one added at the end lands in default, which answers State.
        static const std::vector<std::u16string_view> names = {u"Open", u"Execute", u"Close", u"State"};
        return names;
    }

    Variant Call(int member, bool put, const std::vector<Variant>& args) override;

private:
    std::shared_ptr<Connection> connection_;
};

// Starts without a recordset when a script creates it, or wraps the one Execute returned.
class RecordsetFace : public AutomationObject {
public:
    RecordsetFace() = default;
    explicit RecordsetFace(std::shared_ptr<Recordset> recordset) : recordset_(std::move(recordset)) {}

    // Checks only that a recordset is held. One from a command without rows passes here, and its
    // own methods then throw that it is closed.
    Recordset& Live() const {
        if (!recordset_) throw AutomationError("记录集未打开");
        return *recordset_;
    }

protected:
    const std::vector<std::u16string_view>& MemberNames() const override {
        // Same tie to the case numbers in Call: Open is 0 and Fields, at 8, is the default case.
        static const std::vector<std::u16string_view> names = {u"Open",   u"Close",  u"MoveNext", u"MovePrevious",
                                                               u"EOF",    u"AddNew", u"Update",   u"Delete",
                                                               u"Fields"};
        return names;
    }

    Variant Call(int member, bool put, const std::vector<Variant>& args) override;

private:
    std::shared_ptr<Recordset> recordset_;
};

// Fields and Field reach the records through the recordset object, so they
// follow it when it is opened again.
class FieldsFace : public AutomationObject {
public:
    explicit FieldsFace(RecordsetFace* owner) : owner_(owner) {}

protected:
    const std::vector<std::u16string_view>& MemberNames() const override {
        static const std::vector<std::u16string_view> names = {u"Count", u"Item"};
        return names;
    }

    Variant Call(int member, bool put, const std::vector<Variant>& args) override;

private:
    AutomationRef owner_;
};

// Keeps a position, not a name: after the recordset is opened again with other SQL, the object
// stands for whatever column is now at that index.
class FieldFace : public AutomationObject {
public:
    FieldFace(const AutomationRef& owner, int index) : owner_(owner), index_(index) {}

protected:
    const std::vector<std::u16string_view>& MemberNames() const override {
        static const std::vector<std::u16string_view> names = {u"Name", u"Value", u"Type"};
        return names;
    }

    Variant Call(int member, bool put, const std::vector<Variant>& args) override {
        RefusePut(put);
        NeedArgs(args, 0, 0);
        // The cast holds because owner_ is passed on from a FieldsFace, whose constructor accepts
        // only a RecordsetFace.
        Recordset& recordset = static_cast<RecordsetFace*>(owner_.get())->Live();
        switch (member) {
            // The name can be read at the end of the records too; Value and Type need a current
            // record.
            case 0: return Variant::Bstr(Utf8ToUtf16(recordset.FieldName(index_)));
            case 1: return recordset.Value(index_);
            // The tag belongs to the value, not the column, so it can change from row to row, for
            // example when one holds Null.
            default: return Variant::I4(recordset.Value(index_).Type());
        }
    }

private:
    AutomationRef owner_;
    int index_;
};

Variant ConnectionFace::Call(int member, bool put, const std::vector<Variant>& args) {
    RefusePut(put);
    switch (member) {
        case 0: {  // Open
            NeedArgs(args, 1, 3);
            std::string user = args.size() > 1 ? Text(args[1]) : "";
            std::string password = args.size() > 2 ? Text(args[2]) : "";
            // The old connection is replaced only once the new one has been made, so a failed Open
            // leaves it in use.
            connection_ = std::make_shared<Connection>(Text(args[0]), user, password);
            return {};
        }
        case 1: {  // Execute
            NeedArgs(args, 1, 1);
            std::shared_ptr<Recordset> rows = Live()->Execute(Text(args[0]), nullptr);
            return Variant::Dispatch(AutomationRef::Adopt(new RecordsetFace(std::move(rows))));
        }
        case 2:  // Close
            NeedArgs(args, 0, 0);
            // Closes the shared Connection itself, so recordsets opened on it can no longer insert
            // or delete, though their rows stay readable.
            if (connection_) connection_->Close();
            connection_.reset();
            return {};
        // Does not go through Live, so a script can ask for the state before Open and after Close
        // without an error.
        default:  // State
            NeedArgs(args, 0, 0);
            return Variant::I4(connection_ && connection_->IsOpen() ? 1 : 0);
    }
}

Variant RecordsetFace::Call(int member, bool put, const std::vector<Variant>& args) {
    RefusePut(put);
    // Handled ahead of the switch because it is the one member here that takes arguments.
    if (member == 0) {  // Open
        NeedArgs(args, 2, 2);
        std::string sql = Text(args[0]);
        if (args[1].Type() == VT_DISPATCH) {
            // A script may pass any object; one that is not a connection gives a null pointer and
            // is refused.
            auto* connection = dynamic_cast<ConnectionFace*>(args[1].AsDispatch().get());
            if (!connection) throw AutomationError("参数错误");
            recordset_ = Recordset::Open(sql, connection->Live());
        } else {
            recordset_ = Recordset::Open(sql, Text(args[1]));
        }
        return {};
    }
    NeedArgs(args, 0, 0);
    switch (member) {
        case 1:
            // An unsaved new record is lost here. Closing again does nothing, while the other
            // members throw until the next Open.
            if (recordset_) recordset_->Close();
            recordset_.reset();
            return {};
        case 2: Live().MoveNext(); return {};
        case 3: Live().MovePrevious(); return {};
        case 4: return Variant::Bool(Live().IsEof());
        case 5: Live().AddNew(); return {};
        case 6: Live().Update(); return {};
        case 7: Live().Delete(); return {};
        default:
            // Called for its throw alone, so Fields fails at once when there is no recordset.
            Live();
            return Variant::Dispatch(AutomationRef::Adopt(new FieldsFace(this)));
    }
}

Variant FieldsFace::Call(int member, bool put, const std::vector<Variant>& args) {
    RefusePut(put);
    Recordset& recordset = static_cast<RecordsetFace*>(owner_.get())->Live();
    if (member == 0) {
        NeedArgs(args, 0, 0);
        return Variant::I4(recordset.FieldCount());
    }
    NeedArgs(args, 1, 1);
    int index = -1;
    switch (args[0].Type()) {
        case VT_I2:
        case VT_I4: index = args[0].AsI4(); break;
        case VT_BSTR: index = recordset.FieldIndex(Text(args[0])); break;
        default: throw AutomationError("参数错误");
    }
    // Also catches the -1 of an unknown name. Positions start at 0: with three fields, 0 to 2 pass
    // and 3 is refused.
    if (index < 0 || index >= recordset.FieldCount()) throw AutomationError("找不到字段");
    return Variant::Dispatch(AutomationRef::Adopt(new FieldFace(owner_, index)));
}

}  // namespace

// Each entry is a factory, so every creation by a script gives a new object with nothing opened
// yet.
void RegisterAdoClasses(automation::AutomationClasses& classes) {
    classes.Register(u"ADODB.Connection", [] { return new ConnectionFace; });
    classes.Register(u"ADODB.Recordset", [] { return new RecordsetFace; });
}

}  // namespace platform::ado
