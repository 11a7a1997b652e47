// Links between readers, structures, the comparison tool and its statement list: both sides set, both sides
// cleared when a partner is replaced or destroyed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DbObj.h"
#include "engine/model/Extract.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "platform/streaming.h"
#include "platform/streams.h"
#include "tests/support/MessageBoxCapture.h"

namespace varenta {
namespace {

using plat::TComponent;
using plat::TObject;

// Hears when a watched component goes.
class Watcher : public TComponent {
public:
    // The owner is null, so nothing frees the watcher but its own scope; the tests keep it on the
    // stack.
    Watcher() : TComponent(nullptr) {}
    ~Watcher() override { Destroying(); }
    // FreeNotification asks C to report its own destruction here as an opRemove notification;
    // ListLinks relies on this to learn that the tool freed the list it made itself.
    void Watch(TComponent* C) { FreeNotification(C); }
    // Each component reported as removed, in the order the reports arrived; tests compare the
    // whole vector, so a double report would show as a second entry.
    std::vector<const TComponent*> gone;

protected:
    // The base call runs first so the component's own notification handling stays intact; only
    // opRemove is recorded and every other operation is ignored.
    void Notification(TComponent* AComponent, plat::TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == plat::opRemove) gone.push_back(AComponent);
    }
};

// The subclass adds nothing but a chosen DatabaseType, so a reader can carry a dialect for the
// tool to take; it defaults to dbInterBase.
class TTestExtract : public TCustomExtract {
public:
    explicit TTestExtract(TComponent* AOwner, TDatabaseType Type = dbInterBase) : TCustomExtract(AOwner) {
        DatabaseType = Type;
    }
};

TEST(ToolDefaults, OptionsKindsAndFirebird3Forms) {
    TVarenta tool(nullptr);
    // The default set's bit form is 0xFFFF and coDescription alone is 0x8000, so the default set
    // includes coDescription.
    EXPECT_EQ(tool.CompareObjects.ToBits(), 0xFFFFu);
    EXPECT_EQ(TCmpObjSetType{coDescription}.ToBits(), 0x8000u);
    EXPECT_EQ(tool.DatabaseType, dbAbstract);
    EXPECT_TRUE(tool.ShowFullLog());
    EXPECT_TRUE(tool.KeepLines);
    EXPECT_FALSE(tool.GenerateCOMMIT);
    // A new tool starts at st_FireBird_15 with dialect 3, which is why Fb3Forms is false until the
    // version is raised.
    EXPECT_EQ(tool.IBServerOptions().SQLServerVersion(), st_FireBird_15);
    EXPECT_EQ(tool.IBServerOptions().SQLDialect, 3);
    EXPECT_EQ(tool.WrnScript().Count(), 0);
    EXPECT_EQ(tool.SQLExec(), nullptr);
    EXPECT_EQ(tool.MObj(), nullptr);
    EXPECT_EQ(tool.TObj(), nullptr);

    struct Case {
        TDatabaseType db;
        TIBSQLServerVersionType version;
        bool fb3;
    };
    // Fb3Forms is true only in the first row, where dbInterBase and st_FireBird_3x meet; each
    // other row changes exactly one of the two inputs from that pair.
    const Case cases[] = {{dbInterBase, st_FireBird_3x, true},  {dbInterBase, st_InterBase_8x, false},
                          {dbInterBase, st_FireBird_2x, false}, {dbSQLAnywhere, st_FireBird_3x, false},
                          {dbAbstract, st_FireBird_3x, false},  {dbMySQL, st_FireBird_3x, false}};
    // One tool serves every row; each row sets both inputs, so no result depends on the row
    // before.
    for (const Case& c : cases) {
        tool.DatabaseType = c.db;
        tool.IBServerOptions().SetSQLServerVersion(c.version);
        // The enum values are streamed so a failure names its row.
        EXPECT_EQ(tool.Fb3Forms(), c.fb3) << static_cast<int>(c.db) << " " << static_cast<int>(c.version);
    }
}

TEST(ToolQuoting, ForwardsDialectServerAndDatabaseType) {
    TVarenta tool(nullptr);
    tool.DatabaseType = dbInterBase;
    // "USER" gets double quotes, while "ABC_1$" stays plain, so letters, digits, '_' and '$' alone
    // do not force quoting.
    EXPECT_EQ(tool.QuoteName("USER"), "\"USER\"");
    EXPECT_EQ(tool.QuoteName("ABC_1$"), "ABC_1$");
    EXPECT_EQ(tool.QuoteName("ROW"), "ROW");
    // Before the version is raised, "ROW" needs no quotes; the check after the version change
    // shows NeedQuote reads the server options and not only the word.
    EXPECT_FALSE(tool.NeedQuote("ROW"));
    tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
    EXPECT_TRUE(tool.NeedQuote("ROW"));
    EXPECT_EQ(tool.QuoteName("ROW"), "\"ROW\"");
    // With dialect 1, QuoteName returns the name unchanged, even one holding a space.
    tool.IBServerOptions().SQLDialect = 1;
    EXPECT_EQ(tool.QuoteName("my table"), "my table");
    // QuoteStr doubles the inner apostrophe and wraps the text in apostrophes: it's becomes
    // 'it''s'.
    EXPECT_EQ(tool.QuoteStr("it's"), "'it''s'");
    // The terminator follows DatabaseType: ";\r\n" for dbInterBase and "\r\ngo\r\n" once it is
    // dbSQLAnywhere.
    EXPECT_EQ(tool.TermString(), ";\r\n");
    tool.DatabaseType = dbSQLAnywhere;
    EXPECT_EQ(tool.TermString(), "\r\ngo\r\n");
}

TEST(ToolState, OptionsAreSavedAndLinksAreNot) {
    TVarenta saved(nullptr);
    TDBStructure master(nullptr);
    // A master link is set before writing, so the last check can prove that links are not part of
    // the stream.
    saved.SetDBStructureMaster(&master);
    saved.DatabaseType = dbInterBase;
    saved.CompareObjects = TCmpObjSetType{coTable, coDescription};
    saved.SetShowFullLog(false);
    saved.KeepLines = false;
    saved.GenerateCOMMIT = true;
    saved.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
    saved.IBServerOptions().UpdateDescriptionMode = udDescribe;
    plat::TMemoryStream stream;
    plat::WriteComponentToStream(&saved, stream);

    TVarenta loaded(nullptr);
    // The stream is rewound after writing; reading from the end position would find nothing to
    // load.
    stream.Seek(0, plat::TSeekOrigin::soBeginning);
    plat::ReadComponentFromStream(&loaded, stream);
    EXPECT_EQ(loaded.DatabaseType, dbInterBase);
    EXPECT_EQ(loaded.CompareObjects, (TCmpObjSetType{coTable, coDescription}));
    EXPECT_FALSE(loaded.ShowFullLog());
    EXPECT_FALSE(loaded.KeepLines);
    EXPECT_TRUE(loaded.GenerateCOMMIT);
    EXPECT_EQ(loaded.IBServerOptions().SQLServerVersion(), st_FireBird_3x);
    EXPECT_EQ(loaded.IBServerOptions().UpdateDescriptionMode, udDescribe);
    // Fb3Forms comes out true from the loaded DatabaseType and server version alone.
    EXPECT_TRUE(loaded.Fb3Forms());
    EXPECT_EQ(loaded.DBStructureMaster(), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Readers and structures

TEST(ReaderLinks, BothSidesFollowEveryChange) {
    TVarenta tool(nullptr);
    TDBStructure s1(nullptr), s2(nullptr);
    TTestExtract e1(nullptr, dbSQLAnywhere), e2(nullptr, dbMySQL);
    tool.SetShowFullLog(false);
    // The master is linked before e1, so e1's link to s1 reaches the tool at once and passes on
    // its dialect.
    tool.SetDBStructureMaster(&s1);

    e1.SetDBStructure(&s1);
    EXPECT_EQ(s1.Extract(), &e1);
    EXPECT_EQ(e1.Varenta(), &tool);
    EXPECT_EQ(tool.DatabaseType, dbSQLAnywhere) << "the tool takes the master reader's dialect";

    // Another reader attached to the structure takes it from the first.
    s1.SetExtract(&e2);
    // SetExtract on the structure takes e2 and drops e1 on both sides; the tool's dialect follows
    // to dbMySQL.
    EXPECT_EQ(e2.DBStructure(), &s1);
    EXPECT_EQ(e1.DBStructure(), nullptr);
    EXPECT_EQ(tool.DatabaseType, dbMySQL);

    // The reader moves to the other structure: the first forgets it.
    e2.SetDBStructure(&s2);
    EXPECT_EQ(s1.Extract(), nullptr);
    EXPECT_EQ(s2.Extract(), &e2);
    // s2 has no tool yet, so e2 loses its tool and, with it, every compared kind.
    EXPECT_EQ(e2.Varenta(), nullptr);
    EXPECT_TRUE(e2.CompareObjects().Empty()) << "no tool, no kinds";

    tool.SetDBStructureTarget(&s2);
    // The tool's ShowFullLog was set to false before any reader was linked, so this value comes
    // from linking s2 as target.
    EXPECT_FALSE(e2.ShowFullLog) << "copied from the tool when linked";
    // While linked, later changes on the tool, both ShowFullLog and CompareObjects, show up on the
    // reader.
    tool.SetShowFullLog(true);
    EXPECT_TRUE(e2.ShowFullLog);
    tool.CompareObjects = TCmpObjSetType{coTable, coView};
    EXPECT_EQ(e2.CompareObjects(), (TCmpObjSetType{coTable, coView}));

    // A null structure unlinks the reader, and the structure forgets it as well.
    e2.SetDBStructure(nullptr);
    EXPECT_EQ(s2.Extract(), nullptr);
}

TEST(ReaderLinks, DependenciesBelongToTheReadersStructure) {
    TTestExtract reader(nullptr);
    EXPECT_EQ(reader.Varenta(), nullptr);
    EXPECT_TRUE(reader.CompareObjects().Empty());
    // A reader without a structure has nothing to read, so ExtractDatabase returns false.
    EXPECT_FALSE(reader.ExtractDatabase());
    // Null objects, with or without a structure, are accepted and nothing is recorded.
    reader.AddDependency(nullptr, nullptr, "");
    reader.AddDependencyOnce(nullptr, nullptr, "F");

    TDBStructure s(nullptr);
    reader.SetDBStructure(&s);
    // Both objects live in s's collection, and that collection is the one the dependency entry
    // records in Objs.
    TDbObj user(s.Obj()), used(s.Obj());
    user.ObjName = "USER_OBJ";
    used.ObjName = "USED_OBJ";
    // A missing used object adds nothing to UseOf.
    reader.AddDependencyOnce(&user, nullptr, "");
    EXPECT_EQ(user.UseOf.Count(), 0);
    reader.AddDependencyOnce(&user, &used, "");
    // Repeating the same pair is skipped by AddDependencyOnce, so both sides keep exactly one
    // entry.
    reader.AddDependencyOnce(&user, &used, "");
    ASSERT_EQ(user.UseOf.Count(), 1);
    ASSERT_EQ(used.UseIn.Count(), 1);
    auto* entry = user.UseOf.ObjectAs<TDependObj>(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->DependObj, &used);
    EXPECT_EQ(entry->Objs, s.Obj());
    // The plain AddDependency appends again, so used.UseIn grows to 2 while the Once form stopped
    // at 1.
    reader.AddDependency(&user, &used, "");
    EXPECT_EQ(used.UseIn.Count(), 2) << "the plain form does not look for an earlier entry";
}

TEST(ReaderLinks, DestroyingEitherSideClearsTheOther) {
    TDBStructure s(nullptr);
    {
        TTestExtract e(nullptr);
        e.SetDBStructure(&s);
        ASSERT_EQ(s.Extract(), &e);
    }
    EXPECT_EQ(s.Extract(), nullptr);

    TTestExtract e(nullptr);
    {
        // Here the structure dies first; the reader loses both the structure and, through it, any
        // tool.
        TDBStructure gone(nullptr);
        e.SetDBStructure(&gone);
    }
    EXPECT_EQ(e.DBStructure(), nullptr);
    EXPECT_EQ(e.Varenta(), nullptr);
}

TEST(ReaderLinks, ErrorsGoToTheReaderThenTheToolWithTheToolAsSenderThenTheBox) {
    // Captures the text a fallback message box would show, so no real dialog opens.
    vtest::MessageBoxCapture box;
    TVarenta tool(nullptr);
    TDBStructure s(nullptr);
    TTestExtract e(nullptr);
    e.SetDBStructure(&s);
    tool.SetDBStructureMaster(&s);
    std::vector<std::pair<const TObject*, std::string>> seen;
    // Both handlers share this recorder, so only the sender tells which of them was called.
    auto record = [&](TObject* Sender, const std::string& Msg) { seen.emplace_back(Sender, Msg); };
    e.OnErrorMessage = TErrorMessageEvent::Function(record);
    tool.OnErrorMessage = TErrorMessageEvent::Function(record);

    // The reader's own handler takes it, with the reader as sender.
    e.ErrorMessage("one");
    e.OnErrorMessage = {};
    // With no reader handler, the message goes through the structure to the tool, and the tool is
    // the sender.
    e.ErrorMessage("two");
    tool.OnErrorMessage = {};
    // With neither handler set, the message box shows the text.
    e.ErrorMessage("three");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<const TObject*, std::string>{&e, "one"}));
    EXPECT_EQ(seen[1], (std::pair<const TObject*, std::string>{&tool, "two"}));
    EXPECT_EQ(box.shown, std::vector<std::string>{"three"});

    // Progress and log lines have no fallback.
    tool.OnProgressUpdate = TProgressUpdateEvent::Function(
        [&](TObject* Sender, plat::Integer, plat::Integer) { seen.emplace_back(Sender, "progress"); });
    // The reader has no progress handler and progress has no fallback, so the tool's handler is
    // not called and neither call adds an entry.
    e.ProgressUpdate(1, 2);
    e.LogNextLine("x");
    EXPECT_EQ(seen.size(), 2u);
    e.OnProgressUpdate = TProgressUpdateEvent::Function([&](TObject* Sender, plat::Integer V, plat::Integer M) {
        seen.emplace_back(Sender, std::to_string(V) + "/" + std::to_string(M));
    });
    // With its own handler, the reader reports V/M as given: 1 and 2 give "1/2".
    e.ProgressUpdate(1, 2);
    EXPECT_EQ(seen.back(), (std::pair<const TObject*, std::string>{&e, "1/2"}));

    // Without a tool the box takes it.
    tool.SetDBStructureMaster(nullptr);
    // The master link is removed, so the reader has no tool and the message box shows "four".
    e.ErrorMessage("four");
    EXPECT_EQ(box.shown.back(), "four");
}

// ---------------------------------------------------------------------------------------------------------
// Structures and the tool

TEST(StructureLinks, TargetBeforeMasterPairsBothCollections) {
    TVarenta tool(nullptr);
    TDBStructure master(nullptr), target(nullptr);
    // The target takes crTargetRole at once, but it has no partner until a master arrives.
    tool.SetDBStructureTarget(&target);
    EXPECT_EQ(target.CompareRole(), crTargetRole);
    EXPECT_EQ(target.LinkedDB(), nullptr);
    // Linking the master completes the pair: collections and structures point at each other both
    // ways, and both structures know the tool.
    tool.SetDBStructureMaster(&master);

    EXPECT_EQ(master.CompareRole(), crMasterRole);
    EXPECT_EQ(target.CompareRole(), crTargetRole);
    EXPECT_EQ(master.Obj()->LinkedObjs, target.Obj());
    EXPECT_EQ(target.Obj()->LinkedObjs, master.Obj());
    EXPECT_EQ(master.LinkedDB(), &target);
    EXPECT_EQ(target.LinkedDB(), &master);
    EXPECT_EQ(master.Varenta(), &tool);
    EXPECT_EQ(target.Varenta(), &tool);
    EXPECT_EQ(tool.MObj(), master.Obj());
    EXPECT_EQ(tool.TObj(), target.Obj());
    // A structure's collection names the structure as its Owner.
    EXPECT_EQ(master.Obj()->Owner, &master);
}

TEST(StructureLinks, ReplacingTheMasterClearsTheOldPairing) {
    TVarenta tool(nullptr);
    TDBStructure oldMaster(nullptr), newMaster(nullptr), target(nullptr);
    tool.SetDBStructureMaster(&oldMaster);
    tool.SetDBStructureTarget(&target);
    // Replacing the master must undo every link of the old one and pair the target with the new
    // one.
    tool.SetDBStructureMaster(&newMaster);

    EXPECT_EQ(oldMaster.Varenta(), nullptr);
    EXPECT_EQ(oldMaster.LinkedDB(), nullptr);
    EXPECT_EQ(oldMaster.Obj()->LinkedObjs, nullptr);
    EXPECT_EQ(target.LinkedDB(), &newMaster);
    EXPECT_EQ(target.Obj()->LinkedObjs, newMaster.Obj());
    EXPECT_EQ(newMaster.Obj()->LinkedObjs, target.Obj());
    EXPECT_EQ(newMaster.CompareRole(), crMasterRole);

    // Unlinking the master unpairs the target too.
    tool.SetDBStructureMaster(nullptr);
    EXPECT_EQ(newMaster.Varenta(), nullptr);
    EXPECT_EQ(target.LinkedDB(), nullptr);
    EXPECT_EQ(target.Obj()->LinkedObjs, nullptr);
    EXPECT_EQ(target.Varenta(), &tool);

    // The old master may be destroyed now without the tool or the target noticing anything stale.
}

TEST(StructureLinks, DestroyingAStructureClearsTheToolAndThePartner) {
    TVarenta tool(nullptr);
    TDBStructure target(nullptr);
    TTestExtract reader(nullptr);
    tool.SetDBStructureTarget(&target);
    {
        TDBStructure master(nullptr);
        // The reader links to the same master, so destroying the master has to clear three
        // holders: the tool, the target and the reader.
        reader.SetDBStructure(&master);
        tool.SetDBStructureMaster(&master);
        ASSERT_EQ(target.Obj()->LinkedObjs, master.Obj());
    }
    EXPECT_EQ(tool.DBStructureMaster(), nullptr);
    EXPECT_EQ(tool.MObj(), nullptr);
    EXPECT_EQ(target.LinkedDB(), nullptr);
    EXPECT_EQ(target.Obj()->LinkedObjs, nullptr);
    EXPECT_EQ(reader.DBStructure(), nullptr);
    // With its partner gone, the target's collection has no master side left.
    EXPECT_EQ(target.Obj()->MasterObjs(), nullptr);
}

TEST(StructureLinks, OneStructureInBothRolesSurvivesReplacingEither) {
    TVarenta tool(nullptr);
    TDBStructure s(nullptr), other(nullptr);
    tool.SetDBStructureMaster(&s);
    // The same structure now holds both roles.
    tool.SetDBStructureTarget(&s);
    // Replacing only the master keeps s linked as target, paired with the new master.
    tool.SetDBStructureMaster(&other);
    EXPECT_EQ(s.Varenta(), &tool) << "still the target";
    EXPECT_EQ(s.LinkedDB(), &other);
    // Once s holds no role, it loses the tool, and other loses its partner.
    tool.SetDBStructureTarget(nullptr);
    EXPECT_EQ(s.Varenta(), nullptr);
    EXPECT_EQ(other.LinkedDB(), nullptr);
}

TEST(StructureLinks, ClearEmptiesTheCollection) {
    TDBStructure s(nullptr);
    s.Obj()->DatabaseName = "db";
    // Clear resets the collection's DatabaseName; this structure was never linked, so its role is
    // still crUnknownRole.
    s.Clear();
    EXPECT_EQ(s.Obj()->DatabaseName, "");
    EXPECT_EQ(s.CompareRole(), crUnknownRole);
}

// ---------------------------------------------------------------------------------------------------------
// The statement list and the tool

TEST(ListLinks, AssigningAListFreesTheToolsOwnList) {
    TVarenta tool(nullptr);
    Watcher watcher;
    // The first EnsureSQLExec makes a list for the tool and links it back to the tool.
    TCustomSQLExec* own = tool.EnsureSQLExec();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Varenta(), &tool);
    EXPECT_EQ(tool.EnsureSQLExec(), own) << "reused on later runs";
    // The watcher is the only way left to see that `own` is freed; the pointer itself must not be
    // used after this.
    watcher.Watch(own);

    TSQLExec list(nullptr);
    // Assigning an outside list frees the tool's own list, and the watcher hears exactly that one
    // removal.
    tool.SetSQLExec(&list);
    EXPECT_EQ(watcher.gone, std::vector<const TComponent*>{own});
    EXPECT_EQ(tool.SQLExec(), &list);
    EXPECT_EQ(list.Varenta(), &tool);

    // Replacing the list releases the old one.
    TSQLExec second(nullptr);
    // Replacing an assigned list only unlinks the old one, which lives on in its own scope.
    tool.SetSQLExec(&second);
    EXPECT_EQ(list.Varenta(), nullptr);
    EXPECT_EQ(second.Varenta(), &tool);
    tool.SetSQLExec(nullptr);
    EXPECT_EQ(second.Varenta(), nullptr);
    EXPECT_EQ(tool.SQLExec(), nullptr);
}

TEST(ListLinks, DestroyingTheAssignedListLeavesTheToolWithoutOne) {
    TVarenta tool(nullptr);
    {
        // The list dies while assigned; the tool must hear of it and drop its pointer.
        TSQLExec list(nullptr);
        tool.SetSQLExec(&list);
    }
    EXPECT_EQ(tool.SQLExec(), nullptr);
    // With no list, EnsureSQLExec makes a new one, owned by the tool.
    TCustomSQLExec* made = tool.EnsureSQLExec();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Owner(), &tool);
    // Handing the tool its own list back keeps it.
    tool.SetSQLExec(made);
    EXPECT_EQ(tool.SQLExec(), made);
    EXPECT_EQ(made->Varenta(), &tool);
}

TEST(ToolLinks, DestroyingTheToolClearsEveryBackLink) {
    vtest::MessageBoxCapture box;
    TDBStructure master(nullptr), target(nullptr);
    TTestExtract reader(nullptr);
    TSQLExec list(nullptr);
    reader.SetDBStructure(&master);
    {
        TVarenta tool(nullptr);
        // The tool has a handler when it dies; the checks below show that no path still reaches
        // it.
        tool.OnErrorMessage = TErrorMessageEvent::Function([](TObject*, const std::string&) {});
        tool.SetDBStructureMaster(&master);
        tool.SetDBStructureTarget(&target);
        tool.SetSQLExec(&list);
        ASSERT_EQ(list.Varenta(), &tool);
    }
    EXPECT_EQ(master.Varenta(), nullptr);
    EXPECT_EQ(target.Varenta(), nullptr);
    EXPECT_EQ(list.Varenta(), nullptr);
    EXPECT_EQ(reader.Varenta(), nullptr);
    // The link from the master's collection to the tool is cleared along with the structure's own.
    EXPECT_EQ(master.Obj()->Varenta(), nullptr);
    // The fallbacks now reach the message box.
    list.ErrorMessage("list");
    reader.ErrorMessage("reader");
    EXPECT_EQ(box.shown, (std::vector<std::string>{"list", "reader"}));
    // The structures stay paired with each other.
    EXPECT_EQ(master.LinkedDB(), &target);
}

TEST(ToolLinks, DestroyingTheToolWithItsOwnListAndSchemaObjects) {
    TDBStructure master(nullptr);
    // The object is made before any tool exists and reaches the tool only through its collection.
    TDbObj obj(master.Obj());
    {
        TVarenta tool(nullptr);
        tool.DatabaseType = dbInterBase;
        tool.SetDBStructureMaster(&master);
        tool.EnsureSQLExec();
        // While linked, the object sees the tool, the tool's list and the tool's DatabaseType.
        EXPECT_EQ(obj.Varenta(), &tool);
        EXPECT_EQ(obj.SQLExec(), tool.SQLExec());
        EXPECT_EQ(obj.DatabaseType(), dbInterBase);
    }
    // After the tool is gone, every derived value falls back: no list, dbAbstract, and Fb3Forms
    // false.
    EXPECT_EQ(obj.Varenta(), nullptr);
    EXPECT_EQ(obj.SQLExec(), nullptr);
    EXPECT_EQ(obj.DatabaseType(), dbAbstract);
    EXPECT_FALSE(obj.Fb3Forms());
}

// Everything owned by one component and cross-linked: the owner frees them in any order without a stale access
// (run under AddressSanitizer).
TEST(OwnedLinks, OwnerFreesCrossLinkedComponents) {
    // The second pass creates the same five components in the reverse order of the first.
    for (int order = 0; order < 2; ++order) {
        auto owner = std::make_unique<TComponent>(nullptr);
        TVarenta* tool = nullptr;
        TSQLExec* list = nullptr;
        TDBStructure* master = nullptr;
        TDBStructure* target = nullptr;
        TTestExtract* reader = nullptr;
        if (order == 0) {
            tool = new TVarenta(owner.get());
            list = new TSQLExec(owner.get());
            master = new TDBStructure(owner.get());
            target = new TDBStructure(owner.get());
            reader = new TTestExtract(owner.get());
        } else {
            reader = new TTestExtract(owner.get());
            target = new TDBStructure(owner.get());
            master = new TDBStructure(owner.get());
            list = new TSQLExec(owner.get());
            tool = new TVarenta(owner.get());
        }
        reader->SetDBStructure(master);
        tool->SetDBStructureMaster(master);
        tool->SetDBStructureTarget(target);
        tool->SetSQLExec(list);
        // The list holds a statement, so it is not empty when the owner frees it.
        list->Add("CREATE TABLE T (A INTEGER)", stStatement);
        // Freeing the owner frees all five; the raw pointers above are not used afterwards.
        owner.reset();
    }
}

// Relinking many times keeps no stale partner: destroying everything afterwards is clean.
TEST(OwnedLinks, RelinkingBackAndForth) {
    TVarenta tool(nullptr);
    TDBStructure a(nullptr), b(nullptr);
    TSQLExec l1(nullptr), l2(nullptr);
    // i % 2 swaps master and target each pass, and i % 3 picks l2 only when i is a multiple of 3.
    for (int i = 0; i < 50; ++i) {
        tool.SetDBStructureMaster(i % 2 ? &a : &b);
        tool.SetDBStructureTarget(i % 2 ? &b : &a);
        tool.SetSQLExec(i % 3 ? &l1 : &l2);
    }
    EXPECT_EQ(a.LinkedDB(), &b);
    EXPECT_EQ(b.LinkedDB(), &a);
    auto c = std::make_unique<TDBStructure>(nullptr);
    // c takes the master role from a, so b is now paired with c and a with nothing.
    tool.SetDBStructureMaster(c.get());
    // Destroying c clears the tool's master and b's partner; a was already unpaired when it was
    // replaced.
    c.reset();
    EXPECT_EQ(tool.DBStructureMaster(), nullptr);
    EXPECT_EQ(a.LinkedDB(), nullptr);
    EXPECT_EQ(b.LinkedDB(), nullptr);
}

} // namespace
} // namespace varenta
