// TObjs::ExtractMetadata: the creation script of one structure, every object in an order the server can run.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/ToolSettings.h"
#include "engine/model/CtrData.h"
#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/ExcData.h"
#include "engine/model/FldData.h"
#include "engine/model/GnrData.h"
#include "engine/model/GntData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/RolData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "engine/model/Walk.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace varenta {

using plat::Integer;

namespace {

// The name of the view an entry of a UseOf list stands for; empty when it stands for something else.
std::string UsedViewName(const TDependObj& Entry) {
    if (Entry.DependObj) return Entry.DependObj->ObjType == otView ? Entry.DependObj->ObjName : std::string();
    return Entry.ObjType == otView || Entry.ObjType == sdView ? Entry.ObjName : std::string();
}

// The views of a collection, each after the views it uses, otherwise in name order. A cycle, which no server
// can hold but a model can, is broken where the walk meets it. The walk keeps its own stack: a chain of
// thousands of views must not run the call stack out.
std::vector<TViwData*> ViewsInDependencyOrder(const plat::TStringList& Views) {
    const Integer count = Views.Count();
    // The views each one uses, by position in the name-sorted list, ascending.
    std::vector<std::vector<Integer>> uses(static_cast<std::size_t>(count));
    for (Integer i = 0; i < count; ++i) {
        auto* view = Views.ObjectAs<TViwData>(i);
        if (!view) continue;
        std::vector<Integer>& used = uses[static_cast<std::size_t>(i)];
        for (TDependObj* entry : Entries(view->UseOf)) {
            const std::string name = UsedViewName(*entry);
            Integer at = -1;
            if (!name.empty() && Views.Find(name, at) && at != i) used.push_back(at);
        }
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
    }

    enum class TMark : std::uint8_t { New, Open, Done };
    std::vector<TMark> mark(static_cast<std::size_t>(count), TMark::New);
    std::vector<TViwData*> ordered;
    ordered.reserve(static_cast<std::size_t>(count));
    std::vector<std::pair<Integer, std::size_t>> stack; // view, next of its used views to visit
    for (Integer root = 0; root < count; ++root) {
        if (mark[static_cast<std::size_t>(root)] != TMark::New) continue;
        mark[static_cast<std::size_t>(root)] = TMark::Open;
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            auto& [view, next] = stack.back();
            const std::vector<Integer>& used = uses[static_cast<std::size_t>(view)];
            while (next < used.size() && mark[static_cast<std::size_t>(used[next])] != TMark::New) ++next;
            if (next < used.size()) {
                const Integer child = used[next++];
                mark[static_cast<std::size_t>(child)] = TMark::Open;
                stack.emplace_back(child, 0);
                continue;
            }
            mark[static_cast<std::size_t>(view)] = TMark::Done;
            if (auto* object = Views.ObjectAs<TViwData>(view)) ordered.push_back(object);
            stack.pop_back();
        }
    }
    return ordered;
}

// Writes the sections into the collection's MetaData, with its TermString as the terminator T.
class TCreationScript {
public:
    explicit TCreationScript(TObjs& Objs) : objs_(Objs), tool_(Objs.Varenta()) {}

    void Write() {
        Header();
        Empty();
        Section<TUdfData>(objs_.Udf, [this](TUdfData& f) { DefinitionSpaced(f); });
        Empty();
        Section<TDmnData>(objs_.Dmn, [this](TDmnData& d) { DefinitionSpaced(d); });
        Section<TTblData>(objs_.Tbl, [this](TTblData& t) { Table(t); });
        Section<TIdxData>(objs_.Idx, [this](TIdxData& i) { Index(i); });
        Constraints();
        Section<TExcData>(objs_.Exc, [this](TExcData& e) { DefinitionDescribed(e); });
        Empty();
        Section<TGnrData>(objs_.Gnr, [this](TGnrData& g) {
            if (!Definition(g.GetDefinition())) return;
            Description(g);
            Empty();
        });
        Empty();
        if (InterBase()) EmptyProcedures();
        for (TViwData* view : ViewsInDependencyOrder(objs_.Viw)) {
            if (InterBase()) BodiesSelectedBy(*view);
            View(*view);
        }
        Procedures();
        Triggers();
        Empty();
        Section<TRolData>(objs_.Rol, [this](TRolData& r) {
            if (Definition(r.GetCreateSQL())) Description(r);
        });
        Empty();
        Section<TGntData>(objs_.Gnt, [this](TGntData& g) { Definition(g.GetCreateSQL()); });
        Empty();
    }

    // The entries isql would not read as what they are, by their first line; none of them is in MetaData.
    const std::vector<std::string>& Refused() const { return refused_; }

private:
    bool InterBase() const { return objs_.DatabaseType() == dbInterBase; }
    const std::string& T() const { return objs_.TermString; }
    // An entry of at most one statement (none when Comment), which isql must read as it stands: a name,
    // description or definition that closed a literal, a comment or the statement early would run as SQL of its
    // own.
    void Add(const std::string& Text, bool Comment = false) {
        if (InterBase() && !IsWholeStatement(Text, term_, Comment)) {
            refused_.push_back(Text.substr(0, Text.find_first_of("\r\n")));
            return;
        }
        objs_.MetaData.Add(Text);
    }
    void Empty() { Add({}); }

    // An object without a text of its kind gives no entry: a lone terminator would say nothing.
    bool Definition(const std::string& Text) {
        if (Text.empty()) return false;
        Add(Text + T());
        return true;
    }
    void Description(const TDbObj& Obj) {
        const std::string text = Obj.DescriptionText();
        if (!text.empty()) Add(text + T());
    }

    template <class Kind, class Fn> void Section(const plat::TStringList& List, Fn&& Each) {
        for (Kind* obj : varenta::Each<Kind>(List)) Each(*obj);
    }

    void Header() {
        // SET NAMES is the set the texts below are written in; the database's own default is CREATE DATABASE's.
        Add(objs_.TextCharSet.empty() ? std::string() : "SET NAMES " + objs_.TextCharSet + T() + CRLF);
        // Dialect 1 is said too: without it isql-fb's CREATE DATABASE makes a dialect-3 database.
        Add(objs_.SqlDialect == 1 || objs_.SqlDialect == 3
                ? "SET SQL DIALECT " + std::to_string(objs_.SqlDialect) + T() + CRLF
                : std::string());
        if (!objs_.DatabaseName.empty()) {
            std::string create = "CREATE DATABASE " + QuoteStr(objs_.DatabaseName);
            // No password in a file: isql-fb takes it from its options.
            if (!objs_.UserName.empty()) create += CRLF + " USER " + QuoteStr(objs_.UserName);
            if (objs_.PageSize != 0) create += CRLF + "PAGE_SIZE " + plat::IntToStr(objs_.PageSize);
            if (!objs_.DbCharSet.empty()) create += "  DEFAULT CHARACTER SET " + objs_.DbCharSet;
            Add(create + T());
        }
        Add(objs_.ODSMajorVersion != 0 ? "/* Server Version: " + CommentSafe(objs_.ServerVersion) +
                                             ".  ODS Version: " + plat::IntToStr(objs_.ODSMajorVersion) + "." +
                                             plat::IntToStr(objs_.ODSMinorVersion) + ". */"
                                       : std::string(),
            true);
        // Only COMMENT ON describes the database; DESCRIBE has no word for it.
        if (tool_ && tool_->CommentOnForms() && !objs_.DbDescription.empty())
            Definition(CommentOnSQL(dboDatabase, {}, {}, objs_.DbDescription, [](const std::string& n) { return n; }));
    }

    void DefinitionSpaced(const TDbObj& Obj) {
        if (!Definition(Obj.GetDefinition())) return;
        Empty();
        Description(Obj);
        Empty();
    }

    void DefinitionDescribed(const TDbObj& Obj) {
        if (!Definition(Obj.GetDefinition())) return;
        Description(Obj);
        Empty();
    }

    // CREATE INDEX makes an active index: an inactive one is switched off right after, or the script would
    // hand back a structure with an index the master does not use.
    void Index(const TIdxData& Index) {
        if (!Definition(Index.GetDefinition())) return;
        if (!Index.Active) Add(Index.ActivitySQL() + T());
        Description(Index);
        Empty();
    }

    void Table(const TTblData& Table) {
        if (!Definition(Table.GetDefinition())) return;
        Description(Table);
        for (Integer f = 0; f < Table.FieldCount(); ++f)
            if (const TFldData* field = Table.Field(f)) Description(*field);
        Empty();
    }

    void Constraints() {
        for (const plat::Byte kind : {ckPrimaryKey, ckUnique, ckForeignKey, ckCheck})
            Section<TCtrData>(objs_.Ctr, [this, kind](TCtrData& c) {
                if (c.Kind != kind) return;
                const std::string text = c.GetDefinition();
                if (text.empty()) return;
                if (!c.ConstraintName.empty()) Add("/* " + CommentSafe(c.ConstraintName) + " */", true);
                if (!c.GeneratedName.empty()) Add("/* " + CommentSafe(c.GeneratedName) + " */", true);
                Definition(text);
                Empty();
            });
    }

    void View(const TViwData& View) {
        if (!Definition(View.GetDefinition())) return;
        Add(CRLF);
        Description(View);
        Empty();
    }

    // Bodies hold the statement terminator: a section of them is written under "^", or, for SQL Anywhere, each
    // ends at a "go" line as in the update script.
    template <class Fn> void TermBlock(bool Needed, Fn&& Body) {
        const bool setTerm = InterBase() && Needed;
        const bool goLines = objs_.DatabaseType() == dbSQLAnywhere;
        if (setTerm) {
            objs_.MetaData.Add("SET TERM ^ ;" + CRLF);
            objs_.TermString = CRLF + "^";
            term_ = "^";
        }
        if (goLines) objs_.TermString = TermString(dbSQLAnywhere);
        Body();
        if (setTerm) {
            objs_.MetaData.Add("SET TERM ; ^" + CRLF);
            term_ = ";";
        }
        if (setTerm || goLines) objs_.TermString = ";";
    }

    // Every procedure with an empty body before the views: a view may select from a procedure, a procedure call
    // another one declared later, two call each other. The real bodies follow the views.
    void EmptyProcedures() {
        TermBlock(objs_.Prc.Count() > 0,
                  [this] { Section<TPrcData>(objs_.Prc, [this](TPrcData& p) { Definition(p.CreateText()); }); });
    }

    // The server refuses a view over a procedure without SUSPEND, which the empty body is: the real body of
    // each selectable procedure the view uses goes first.
    void BodiesSelectedBy(const TViwData& View) {
        std::vector<TPrcData*> used;
        for (TDependObj* entry : Entries(View.UseOf)) {
            const bool procedure = entry->DependObj ? entry->DependObj->ObjType == otProcedure
                                                    : entry->ObjType == otProcedure || entry->ObjType == sdProcedure;
            TPrcData* p = procedure ? objs_.FindProcedure(entry->DependObj ? entry->DependObj->ObjName : entry->ObjName)
                                    : nullptr;
            if (p && p->OutParams.Count() > 0 && bodyWritten_.insert(p).second) used.push_back(p);
        }
        TermBlock(!used.empty(), [&] {
            for (TPrcData* p : used) Definition(p->GetAlterSQL());
        });
    }

    void Procedures() {
        TermBlock(objs_.Prc.Count() > 0, [this] {
            Section<TPrcData>(objs_.Prc, [this](TPrcData& p) {
                const bool early = bodyWritten_.count(&p) > 0;
                if (!early && !Definition(InterBase() ? p.GetAlterSQL() : p.GetDefinition())) return;
                if (p.Description.empty()) return;
                Description(p);
                for (const plat::TStringList* params : {&p.InParams, &p.OutParams})
                    for (const TFldData* param : varenta::Each<TFldData>(*params)) Description(*param);
                Empty();
            });
        });
    }

    void Triggers() {
        TermBlock(objs_.Trg.Count() > 0, [this] {
            Section<TTrgData>(objs_.Trg, [this](TTrgData& t) {
                // A trigger of no table (a database trigger) has no text of this kind: "FOR " alone would fail.
                if (t.RelationName.empty()) {
                    if (tool_) tool_->WrnScript().Add("Trigger without table not written: " + t.ObjName);
                    return;
                }
                if (Definition(t.GetDefinition())) Description(t);
            });
        });
    }

    TObjs& objs_;
    TToolSettings* tool_;
    std::set<const TPrcData*> bodyWritten_; // procedures whose real body a view needed first
    std::string term_ = ";";                // the terminator isql reads with
    std::vector<std::string> refused_;
};

} // namespace

void TObjs::ExtractMetadata() {
    // Descriptions come out as statements of their own for the time of the script, whatever ends it; the
    // terminator is the plain one again afterwards.
    struct TRestore {
        TObjs& Objs;
        TToolSettings* Tool;
        TUpdateDescriptionType Mode;
        TIBSQLDialectType Dialect;
        ~TRestore() {
            if (Tool) Tool->IBServerOptions().UpdateDescriptionMode = Mode;
            if (Tool) Tool->IBServerOptions().SQLDialect = Dialect;
            Objs.TermString = ";";
        }
    };
    TToolSettings* tool = Varenta();
    const TRestore restore{*this, tool, tool ? tool->IBServerOptions().UpdateDescriptionMode : udDescribe,
                           tool ? tool->IBServerOptions().SQLDialect : TIBSQLDialectType{}};
    if (tool) tool->IBServerOptions().UpdateDescriptionMode = udDescribe;
    // Names are written as the script's own dialect reads them: a dialect-1 script has no quoted names.
    if (tool && SqlDialect != 0)
        tool->IBServerOptions().SQLDialect = static_cast<TIBSQLDialectType>(std::clamp(SqlDialect, 0, 255));

    MetaData.Clear();
    TermString = ";";
    const TScriptNames names(tool);
    TCreationScript script(*this);
    script.Write();

    std::vector<std::string> errors;
    for (const std::string& entry : script.Refused()) errors.push_back(UnsafeStatementMessage(entry));
    if (tool) {
        for (const std::string& name : tool->RefusedNames()) errors.push_back(tool->RefusedNameMessage(name));
        for (const std::string& name : tool->BareReservedNames()) {
            const std::string warning = tool->BareReservedNameMessage(name);
            MetaData.Add("/* " + CommentSafe(warning) + " */");
            tool->WrnScript().Add(warning);
        }
    }
    if (errors.empty()) return;
    // Part of a script is worse than none: it would build half the structure.
    MetaData.Clear();
    for (const std::string& error : errors) {
        if (tool)
            tool->DoErrorMessage(error);
        else
            ShowMsg(error);
    }
}

} // namespace varenta
