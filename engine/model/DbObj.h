// TDbObj, the base of every schema object, the dependency entry TDependObj and the kind-code table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/Liveness.h"
#include "engine/base/Types.h"
#include "platform/base.h"
#include "platform/sparselist.h"
#include "platform/sparsestring.h"
#include "platform/stringlist.h"

namespace varenta {

class TCustomObjs;
class TDataCounter;
class TObjs;
class TToolSettings;
class TCustomSQLExec;
class TDependObj;
class TPrcData;
class TStatement;
struct TUseOfIndex;
// Statement object codes; defined with the statement list.
enum class EDBObject : std::uint8_t;

// Kind codes (ObjType) of the schema objects.
inline constexpr plat::Integer otDomain = 100;
inline constexpr plat::Integer otTable = 101;
inline constexpr plat::Integer otField = 102;
inline constexpr plat::Integer otView = 103;
inline constexpr plat::Integer otIndex = 104;
inline constexpr plat::Integer otProcedure = 105;
inline constexpr plat::Integer otTrigger = 106;
inline constexpr plat::Integer otGenerator = 107;
inline constexpr plat::Integer otException = 108;
inline constexpr plat::Integer otFunction = 109;
inline constexpr plat::Integer otRole = 110;
inline constexpr plat::Integer otGrant = 111;
inline constexpr plat::Integer otDependEntry = 112;
// Constraints, and any object whose kind sets no code.
inline constexpr plat::Integer otConstraint = 150;

// The server's own dependency type codes (RDB$DEPENDENT_TYPE), which entries made by the live reader carry.
inline constexpr plat::Integer sdRelation = 0;
inline constexpr plat::Integer sdView = 1;
inline constexpr plat::Integer sdTrigger = 2;
inline constexpr plat::Integer sdComputedField = 3;
inline constexpr plat::Integer sdProcedure = 5;
inline constexpr plat::Integer sdIndexExpression = 6;
inline constexpr plat::Integer sdException = 7;
inline constexpr plat::Integer sdField = 9;
inline constexpr plat::Integer sdIndex = 10;
inline constexpr plat::Integer sdGenerator = 14;
inline constexpr plat::Integer sdFunction = 15;

// Moves whenever a schema object is made or freed: caches over a collection's lists compare it to see that the
// lists still hold the objects they were built from.
std::uint64_t SchemaObjectGeneration();

// Picture number for host lists of a kind code; -1 for codes without a picture.
plat::Integer ImageIndexOfObjType(plat::Integer ObjType);
// The statement object code of a kind code; constraints go by their kind (ConstraintKind 0 primary key,
// 1 unique, 2 foreign key, 3 check). Unknown codes give dboUnknown.
EDBObject DBObjectOfObjType(plat::Integer ObjType, plat::Integer ConstraintKind = -1);

// What a drop deletes, as its warning names it: "table T" with its rows, "column T.C" with its values that are
// not null; Count stays empty when nothing counted them.
struct TDataAtStake {
    std::string What;
    std::string Unit;
    std::optional<plat::Int64> Count;
    bool NotNullOnly = false;
};

// A UseIn or UseOf list: its TDependObj entries are owned; most objects leave one or both empty.
using TDependList = plat::TSparseStringList<true>;

class TDbObj : public plat::TObject {
public:
    explicit TDbObj(TCustomObjs* AObjs);
    ~TDbObj() override;

    // The collection that holds the object; not owned.
    TCustomObjs* Objs = nullptr;
    plat::TSparseString Description;
    // Entries (TDependObj, owned) for the objects that use this one, keyed by their names.
    TDependList UseIn;
    // Entries (TDependObj, owned) for the objects this one uses, keyed by their names.
    TDependList UseOf;
    // Texts that most objects leave empty take one word each while empty.
    plat::TSparseString SourceDefinition;
    plat::TSparseString CurrentDefinition;
    plat::TSparseString SysName;
    std::string ObjName;
    // The same-named object of the other structure; not owned.
    TDbObj* RefObj = nullptr;
    plat::Integer ObjType = otConstraint;
    plat::Integer ImageIndex = -1;
    // Line of the source script where the object was defined.
    plat::Integer Line = 0;
    // The flags close the object's words: with its members in this order an object takes no padding.
    bool NeedCreate = false;
    bool NeedDrop = false;

protected:
    bool FObjCreated = false;
    bool FObjDropped = false;

public:
    // Sets ObjType and the picture number that goes with it.
    void SetObjKind(plat::Integer Code);

    // Created/dropped bookkeeping of the current run (a view's writes also reach its namesakes, TViwData).
    virtual bool ObjCreated() const;
    virtual void SetObjCreated(bool Value);
    bool ObjDropped() const { return FObjDropped; }
    virtual void SetObjDropped(bool Value);

    // ObjName, else SysName, else the definition.
    virtual std::string Caption() const;
    // The CREATE text that the comparison compares; empty in the base.
    virtual std::string GetDefinition() const;
    // Create steps: the object with its prerequisites; what it uses; hook afterwards.
    virtual void CreateDependDef();
    virtual void CreateDependencies();
    virtual void AfterCreate();
    // Within CreateDependDef: the CREATE statement of the kind (a body kind writes its own statement type), what
    // the kind keeps of having been created, and the descriptions that go with it.
    virtual void AddCreateStatement(TCustomSQLExec& Exec, const std::string& Text);
    virtual void NoteCreated() {}
    virtual void AddCreateDescriptions(TCustomSQLExec& Exec);
    // Drop steps: the object with its dependants; the dependants before a drop; hook afterwards.
    virtual void DropDependDef();
    // The master keeps this object: a drop of it is never written, whoever asks for it.
    virtual bool KeptByMaster() const { return false; }
    // The table this object is a column of, and the procedure it is a parameter of; empty for other objects.
    virtual std::string OwnTable() const { return {}; }
    virtual std::string OwnProcedure() const { return {}; }
    // Entry stands for this object's own relation (a column's table): no dependant to drop, no prerequisite.
    virtual bool OwnRelationEntry(const TDependObj& Entry) const;
    // What the kinds decide of their own while the steps walk their entries; the base answers no to each.
    // A table or a view: computed fields over it go before it.
    virtual bool IsRelationKind() const { return false; }
    // Field is a column of this table.
    virtual bool OwnsColumn(const TDbObj&) const { return false; }
    // A parameter of Procedure is declared TYPE OF COLUMN of this table.
    virtual bool TypesParametersOf(const TPrcData&) const { return false; }
    // A used view is made again first even when it exists, once dropped (a trigger on it).
    virtual bool RemakesUsedViews() const { return false; }
    // A view column that uses this object goes with its view (a procedure it selects from).
    virtual bool TakesColumnOwners() const { return false; }
    virtual void DropDependants();
    virtual void AfterDrop();
    // Within DropDependDef: the parts that go with the object (a relation's fields).
    virtual void MarkPartsDropped() {}
    virtual std::string GetCreateSQL() const;
    virtual std::string GetDropSQL() const;
    virtual std::string GetAlterSQL() const;
    // SourceDefinition when set, else GetDefinition.
    virtual std::string GetSourceDefinition() const;
    // GetDefinition with the tool's dialect set to 1 for the call (no name quoted): the key of the kinds that
    // pair by their text. The tool's dialect is restored however the call ends.
    std::string GetDefinitionDialect1() const;

    // Context through the collection and its structure; nil, dbAbstract or empty when a link is missing.
    TToolSettings* Varenta() const;
    TCustomSQLExec* SQLExec() const;
    TDatabaseType DatabaseType() const;
    // udDescribe for every database type but dbInterBase, else the tool's option.
    TUpdateDescriptionType UpdateDescriptionMode() const;
    TCmpObjSetType CompareObjects() const;
    // The tool targets Firebird 3 forms; false without a tool.
    bool Fb3Forms() const;
    // The statement object code of this object (constraints by their kind).
    virtual EDBObject DBObjectType() const;

    // Name quoted for the target dialect by the tool; unchanged without a tool.
    std::string FormatName(const std::string& Name) const;
    // A procedure or trigger body as the script writes it: without blanks at line ends and empty lines unless
    // the tool keeps lines (as written without a tool).
    std::string ScriptBody(const std::string& Body) const;
    // Stores Text with every run of single quotes shrunk to one quote.
    void SetDescription(const std::string& Text);
    // The description as a line of the creation script; empty without description.
    virtual std::string DescriptionText() const;
    // What a drop of this object of Target deletes, counted by Counter when there is one; nothing for kinds that
    // hold no data.
    virtual std::optional<TDataAtStake> DataAtStake(const TObjs& /*Target*/, TDataCounter* /*Counter*/) const {
        return std::nullopt;
    }
    // Text as a comment of the tool's database type.
    std::string CommentText(const std::string& Text) const;
    // Some pending UseIn entry names another object that is not dropped.
    bool UseInActive() const;
    // Some pending UseOf entry names another object that is not created.
    bool UseOfActive() const;

    // FindUseOf's index of a long UseOf list, by used object and field; nil until the list grows long, so that
    // the many objects with short lists pay one word.
    mutable std::unique_ptr<TUseOfIndex> UseOfIndex;
    // Cleared when the object goes: the automation objects over it check it before every member.
    TLiveness Liveness;
};

// One entry of a UseIn or UseOf list: stands for another object (kind code and name copied from it).
class TDependObj : public TDbObj {
public:
    explicit TDependObj(TCustomObjs* AObjs);

    // Entries come by the hundred thousand: from a pool of their own (a derived class of another size takes the
    // heap).
    static void* operator new(std::size_t Size);
    static void operator delete(void* P, std::size_t Size) noexcept;

    // The table of the field the entry stands for.
    std::string OwnTable() const override;

    // The field of the named object that the dependency goes through; empty for the whole object.
    std::string FieldName;
    // The object the entry stands for; not owned.
    TDbObj* DependObj = nullptr;
    // For a computed field of a table: that table; not owned.
    TDbObj* FieldTable = nullptr;
    // For a column of a view: that view, dropped in the column's place; not owned.
    TDbObj* FieldOwner = nullptr;
    // Still to be honoured by the current run.
    bool Pending = true;
    // Display mark: the caption starts with "(+/-) ".
    bool Marked = false;

    std::string Caption() const override;
};

// Records that User uses Used (through FieldName when given) as an entry in User's UseOf and one in Used's
// UseIn. The entries belong to EntryObjs (User's collection when nil). A field name on a table or view whose
// field list holds it redirects the dependency to that field object. Nil objects do nothing.
void AddDependency(TDbObj* User, TDbObj* Used, const std::string& FieldName = {}, TCustomObjs* EntryObjs = nullptr);
// As AddDependency, unless User's UseOf already holds an entry for Used with that field name.
void AddDependencyOnce(TDbObj* User, TDbObj* Used, const std::string& FieldName = {}, TCustomObjs* EntryObjs = nullptr);

// What a drop of Obj deletes, as a warning and a comment say it: a table of the target with its rows, a stored
// column of one of its tables with its values that are not null, counted by the tool's DataCounter (not counted
// without one: a script target). Empty when nothing is deleted: another kind, a computed column, a count of 0.
std::string DroppedDataText(const TDbObj& Obj);
// Adds the drop statement Drop makes, with the comment of DroppedDataText above it and its warning in the tool's
// WrnScript; the comment goes again when the list refuses the drop or Drop throws. Drop's statement (nil when
// refused).
TStatement* AddDropWithLossNote(const TDbObj& Obj, TCustomSQLExec& Exec, const std::function<TStatement*()>& Drop);

} // namespace varenta
