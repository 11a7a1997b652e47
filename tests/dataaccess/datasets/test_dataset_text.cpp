// The cached dataset's local filter, its bookmarks and the uni-directional ring, and text: wide-string fields by
// the connection's character set and records past 64 KB.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dataaccess/datasets/DataSetFields.h"
#include "dataaccess/datasets/GuidField.h"
#include "tests/dataaccess/core/ClientSql.h"
#include "tests/dataaccess/datasets/DataSetFixture.h"

namespace varenta {

// The inside of a dataset, for the checks no public member shows.
struct TDACDataSetTestAccess {
    static const TDACFieldDescr& Descr(const TDACCustomDataSet& DataSet, plat::Integer Column) {
        return DataSet.FFieldDescrList->GetDescr(Column);
    }
    // Record Number read from the cache into a scratch buffer: the record number the buffer says, and the value
    // of the first column, an INTEGER.
    static std::pair<plat::Integer, plat::Integer> ReadRecord(TDACCustomDataSet& DataSet, plat::Integer Number) {
        std::vector<plat::Byte> buffer(static_cast<std::size_t>(DataSet.GetRecordSize()));
        DataSet.ReadRecordToBuffer(Number, buffer.data());
        std::int32_t number = 0, value = 0;
        std::memcpy(&number, buffer.data(), sizeof number);
        std::memcpy(&value, buffer.data() + TDACCustomDataSet::RecordImageOffset + Descr(DataSet, 0).Offset,
                    sizeof value);
        return {number, value};
    }
};

} // namespace varenta

using namespace varenta;
using Access = varenta::TDACDataSetTestAccess;

namespace {

using Texts = std::vector<std::string>;

// The first column of every row of Sql, as the server gives them.
Texts ServerColumn(TDACDatabase& Db, const std::string& Sql) {
    Texts texts;
    for (const auto& row : vtest::ServerRows(Db, Sql)) texts.push_back(row[0]);
    return texts;
}

// ---------------------------------------------------------------------------------------------------------------
// The local filter.

class DataSetFilter : public vtest::DataSetTest {
protected:
    void SetUp() override {
        vtest::DataSetTest::SetUp();
        if (IsSkipped()) return;
        Db = &Connect();
        Tr = &NewTransaction(*Db);
    }
    TDACDataSet& FilteredT(const std::string& Filter, plat::TFilterOptions Options = {},
                           const std::string& Order = "ID") {
        TDACDataSet& ds = NewDataSet(*Db, *Tr, "select ID, NAME, TYPE from T order by " + Order);
        ds.SetFilterText(Filter);
        ds.SetFilterOptions(Options);
        ds.SetFiltered(true);
        return ds;
    }
    // The IDs of T's rows that satisfy Where, in ID order: what the server makes of the same condition.
    Texts ServerIds(const std::string& Where) {
        return ServerColumn(*Db, "select ID from T where " + Where + " order by ID");
    }

    TDACDatabase* Db = nullptr;
    TDACTransaction* Tr = nullptr;
};

// Each filter shows the rows the server's WHERE of the same meaning finds.
TEST_F(DataSetFilter, ShowsTheRowsTheServerFinds) {
    struct Case {
        const char* filter;
        plat::TFilterOptions options;
        const char* where;
    } cases[] = {
        {"NAME LIKE 'A%'", {}, "NAME LIKE 'A%'"},
        {"NAME = 'abc'", {}, "NAME = 'abc'"},
        {"NAME = 'abc'", {plat::foCaseInsensitive}, "upper(NAME) = 'ABC'"},
        {"NAME LIKE 'a%'", {plat::foCaseInsensitive}, "upper(NAME) LIKE 'A%'"},
        {"NAME = 'it''s'", {}, "NAME = 'it''s'"},
        {"NAME = 'say \"hi\"'", {}, "NAME = 'say \"hi\"'"},
        {"NAME = 'café'", {}, "NAME = 'café'"},
        {"NAME LIKE 'Прив%'", {}, "NAME LIKE 'Прив%'"},
        {"TYPE IS NULL", {}, "TYPE IS NULL"},
        {"ID > 8 OR TYPE = 'C'", {}, "ID > 8 OR TYPE = 'C'"},
        {"NAME = 'a*'", {}, "NAME STARTING WITH 'a'"},
        {"NAME = 'a*'", {plat::foNoPartialCompare}, "NAME = 'a*'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        TDACDataSet& ds = FilteredT(c.filter, c.options);
        ds.Open();
        EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), ServerIds(c.where));
        delete &ds;
    }
}

// Rows are fetched only as far as the next visible one.
TEST_F(DataSetFilter, FetchesAsNeeded) {
    TDACDataSet& ds = FilteredT("NAME LIKE 'A%'");
    ds.Open();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(ds.RecordCount(), 1);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 8);
    EXPECT_EQ(ds.RecordCount(), 8);
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecordCount(), 10);
}

// A new text or new options while active rebuild the filter and move to the first record.
TEST_F(DataSetFilter, ChangeWhileActiveRebuildsAndMovesToTheFirstRecord) {
    TDACDataSet& ds = FilteredT("NAME LIKE 'A%'");
    ds.Open();
    ds.Next();
    ASSERT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    ds.SetFilterText("TYPE = 'C'");
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 4);
    EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), ServerIds("TYPE = 'C'"));

    ds.SetFilterText("NAME = 'abc'");
    ds.Last();
    ASSERT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    ds.SetFilterOptions({plat::foCaseInsensitive});
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    ds.Last();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), ServerIds("upper(NAME) = 'ABC'"));
}

// A calculated field is known to the filter.
TEST_F(DataSetFilter, OverACalculatedField) {
    TDACDataSet& ds = NewDataSet(*Db, *Tr, "select ID, NAME from T order by ID");
    NewField<TDACIntegerField>(ds, "ID");
    auto* name = NewField<TDACStringField>(ds, "NAME");
    auto* length = NewField<TDACIntegerField>(ds, "LEN", plat::fkCalculated);
    struct TCalc : plat::TObject {
        plat::TField* name = nullptr;
        plat::TField* length = nullptr;
        int calls = 0;
        void Calc(plat::TDataSet*) {
            ++calls;
            if (!name->IsNull()) length->SetAsInteger(static_cast<plat::Integer>(name->AsString().size()));
        }
    } calc;
    calc.name = name;
    calc.length = length;
    ds.OnCalcFields = plat::TDataSetNotifyEvent(&calc, &TCalc::Calc);
    ds.Open();
    EXPECT_EQ(vtest::ColumnTexts(ds, "LEN"), ServerColumn(*Db, "select octet_length(NAME) from T order by ID"));
    EXPECT_GE(calc.calls, 10);
    ds.Close();
    ds.SetFilterText("LEN = 3");
    ds.SetFiltered(true);
    ds.Open();
    EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), ServerIds("octet_length(NAME) = 3"));
}

// A text that does not parse is refused with the parser's message, and the filter in force stays.
TEST_F(DataSetFilter, UnparsableTextLeavesTheOldFilter) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"NAME LIKE", "Unexpected end of filter expression (position 10)"},
        {"NOSUCH = 1", "Field 'NOSUCH' not found (position 1)"},
        {"ID = 'x'", "Cannot convert 'x' to Integer (position 6)"},
        {"NAME = 'it''s", "Unterminated string (position 8)"},
    };
    TDACDataSet& ds = FilteredT("NAME LIKE 'A%'");
    ds.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vtest::ErrorOf([&] { ds.SetFilterText(c.text); }),
                  std::string("Can't parse Filter for: \r\n") + c.message);
        EXPECT_EQ(ds.Filter(), "NAME LIKE 'A%'");
        EXPECT_TRUE(ds.Active());
        EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), ServerIds("NAME LIKE 'A%'"));
    }
}

// An open with a filter that does not parse fails with the parser's message and leaves nothing open; a fixed text
// opens. A persistent field freed while closed is not used by the filter built before: the next open parses again.
TEST_F(DataSetFilter, OpenWithABadFilterAndAFreedField) {
    TDACDataSet& ds = FilteredT("NAME LIKE");
    EXPECT_EQ(vtest::ErrorOf([&] { ds.Open(); }),
              "Can't parse Filter for: \r\nUnexpected end of filter expression (position 10)");
    EXPECT_FALSE(ds.Active());
    EXPECT_FALSE(ds.QSelect()->Open());
    ds.SetFilterText("NAME LIKE 'A%'");
    ds.Open();
    EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), ServerIds("NAME LIKE 'A%'"));
    ds.Close();

    TDACDataSet& own = NewDataSet(*Db, *Tr, "select ID, NAME, TYPE from T order by ID", "DS2");
    NewField<TDACIntegerField>(own, "ID");
    auto* name = NewField<TDACStringField>(own, "NAME");
    name->SetSize(160);
    auto* type = NewField<TDACStringField>(own, "TYPE");
    type->SetSize(40);
    own.SetFilterText("TYPE = 'C'");
    own.SetFiltered(true);
    own.Open();
    EXPECT_EQ(vtest::ColumnTexts(own, "ID"), ServerIds("TYPE = 'C'"));
    own.Close();
    delete type;
    EXPECT_EQ(vtest::ErrorOf([&] { own.Open(); }), "Can't parse Filter for: \r\nField 'TYPE' not found (position 1)");
    EXPECT_FALSE(own.Active());
    own.SetFilterText("NAME LIKE 'A%'");
    own.Open();
    EXPECT_EQ(vtest::ColumnTexts(own, "ID"), ServerIds("NAME LIKE 'A%'"));
}

// "ID / (ID - 5) > 0" over IDs 10 down to 1 holds for 10 to 6 and fails at 5. The error reaches the caller of
// Next, or OnGetRecordError decides: 0 re-raises it, 1 raises the silent EAbort, 2 swallows it. The dataset stays
// open and usable each time.
TEST_F(DataSetFilter, DivisionByZeroAndOnGetRecordError) {
    struct TAnswer : plat::TObject {
        plat::TDataAction action = plat::daFail;
        Texts seen;
        void Answer(plat::TDataSet*, const std::exception& E, plat::TDataAction& Action) {
            seen.push_back(plat::ExceptionMessage(E) + " asked with " + std::to_string(static_cast<int>(Action)));
            Action = action;
        }
    };
    enum Outcome { Raised, Aborted, Swallowed };
    struct Case {
        const char* name;
        bool handler;
        plat::TDataAction action;
        Outcome outcome;
    } cases[] = {
        {"no handler", false, plat::daFail, Raised},
        {"answer 0", true, plat::daFail, Raised},
        {"answer 1", true, plat::daAbort, Aborted},
        {"answer 2", true, plat::daRetry, Swallowed},
    };
    const std::string division = "Division by zero in filter expression";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDACDataSet& ds = FilteredT("ID / (ID - 5) > 0", {}, "ID desc");
        TAnswer answer;
        answer.action = c.action;
        if (c.handler) ds.OnGetRecordError = TOnGetRecordError(&answer, &TAnswer::Answer);
        ASSERT_NO_THROW(ds.Open());
        Texts ids;
        for (int i = 0; i < 5; ++i) {
            ids.push_back(ds.FieldByName("ID")->AsString());
            if (i < 4) {
                ASSERT_NO_THROW(ds.Next()) << ids.back();
            }
        }
        EXPECT_EQ(ids, (Texts{"10", "9", "8", "7", "6"}));
        Outcome outcome = Swallowed;
        std::string message;
        try {
            ds.Next();
        } catch (const plat::EAbort&) {
            outcome = Aborted;
        } catch (const std::exception& e) {
            outcome = Raised;
            message = plat::ExceptionMessage(e);
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(message, c.outcome == Raised ? division : "");
        EXPECT_EQ(answer.seen, c.handler ? Texts{division + " asked with 0"} : Texts{});
        EXPECT_TRUE(ds.Active());
        ds.First();
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 10);
        ds.SetFiltered(false);
        EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), ServerColumn(*Db, "select ID from T order by ID desc"));
        delete &ds;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Bookmarks and the uni-directional ring.

class DataSetBookmarks : public vtest::DataSetTest {};

TEST_F(DataSetBookmarks, CompareValidAndGoto) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select ID from T order by ID");
    ds.Open();
    EXPECT_EQ(ds.BookmarkSize(), 8);
    const plat::TBookmark first = ds.Bookmark();
    ds.Next();
    ds.Next();
    const plat::TBookmark third = ds.Bookmark();
    ASSERT_EQ(third.size(), 8u);
    ds.Last();
    const plat::TBookmark last = ds.Bookmark();
    const plat::TBookmark none;
    struct Case {
        const char* name;
        const plat::TBookmark &a, &b;
        plat::Integer expected;
    } cases[] = {
        {"two empty", none, none, 0},     {"empty first", none, first, 1}, {"empty second", first, none, -1},
        {"1 before 3", first, third, -1}, {"3 after 1", third, first, 1},  {"3 and 3", third, third, 0},
        {"last after 3", last, third, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ds.CompareBookmarks(c.a, c.b), c.expected);
    }
    EXPECT_FALSE(ds.BookmarkValid(none));
    EXPECT_TRUE(ds.BookmarkValid(first));
    EXPECT_TRUE(ds.BookmarkValid(third));
    EXPECT_TRUE(ds.BookmarkValid(last));

    for (const auto& [bookmark, id] : {std::pair{third, 3}, std::pair{first, 1}, std::pair{last, 10}}) {
        SCOPED_TRACE(id);
        ds.GotoBookmark(bookmark);
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), id);
    }
    // Away from the end (a goto keeps Eof as Last left it), the cursor moves on from the bookmark's record.
    ds.First();
    ds.GotoBookmark(third);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 4);
    ds.Prior();
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
}

// BufferChunks 4 over 10 rows: record n in cache row n mod 4, RecordCount 4 once four rows are fetched, and a
// record that left the ring reads as the beginning of data, never as the later record in its row.
TEST_F(DataSetBookmarks, UniDirectionalRing) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select ID from T order by ID");
    ds.SetUniDirectional(true);
    ds.CacheModelOptions().SetBufferChunks(4);
    ds.Open();
    Texts ids;
    std::vector<plat::Integer> counts;
    for (; !ds.Eof(); ds.Next()) {
        ids.push_back(ds.FieldByName("ID")->AsString());
        counts.push_back(ds.RecordCount());
    }
    EXPECT_EQ(ids, ServerColumn(db, "select ID from T order by ID"));
    EXPECT_EQ(counts, (std::vector<plat::Integer>{1, 2, 3, 4, 4, 4, 4, 4, 4, 4}));
    EXPECT_EQ(ds.RecordCount(), 4);

    // Records 6 to 9 (IDs 7 to 10) fill the four rows.
    for (plat::Integer n = 6; n <= 9; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Access::ReadRecord(ds, n), std::make_pair(n, n + 1));
    }

    ds.Last();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 10);
    Texts back;
    for (int i = 0; i < 3; ++i) {
        ds.Prior();
        back.push_back(ds.FieldByName("ID")->AsString());
    }
    EXPECT_EQ(back, (Texts{"9", "8", "7"}));
    EXPECT_FALSE(ds.Bof());
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 7);
    EXPECT_TRUE(ds.Active());
}

// In the ring a bookmark names its record, not the cache row the record shared: one whose record left the ring is
// invalid, one still in it leads back to its own record. FetchAll (and poFetchAll at open) stays at the end when the
// record it started from has left the ring.
TEST_F(DataSetBookmarks, UniDirectionalBookmarksAndFetchAll) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select ID from T order by ID");
    ds.SetUniDirectional(true);
    ds.CacheModelOptions().SetBufferChunks(4);
    ds.Open();
    std::vector<plat::TBookmark> marks; // of records 0 to 9
    for (; !ds.Eof(); ds.Next()) marks.push_back(ds.Bookmark());
    ASSERT_EQ(marks.size(), 10u);
    for (std::size_t n = 0; n < marks.size(); ++n) {
        SCOPED_TRACE(n);
        const bool inRing = n >= 6;
        EXPECT_EQ(ds.BookmarkValid(marks[n]), inRing);
        if (n > 0) {
            EXPECT_EQ(ds.CompareBookmarks(marks[n - 1], marks[n]), -1);
        }
        if (!inRing) continue;
        ds.GotoBookmark(marks[n]);
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), static_cast<plat::Integer>(n) + 1);
    }

    struct Case {
        const char* name;
        bool atOpen;
    } cases[] = {{"FetchAll", false}, {"poFetchAll", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ds.Close();
        TpDACDsOptions options = ds.Options();
        c.atOpen ? options.Include(poFetchAll) : options.Exclude(poFetchAll);
        ds.SetOptions(options);
        ds.Open();
        if (!c.atOpen) {
            ds.Next();
            ds.FetchAll();
        }
        EXPECT_TRUE(ds.Active());
        EXPECT_EQ(ds.RecordCount(), 4);
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 10);
        ds.Prior();
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 9);
    }
    // Before the ring turns, FetchAll keeps the position.
    ds.Close();
    ds.SetOptions(ds.Options() - TpDACDsOptions{poFetchAll});
    ds.CacheModelOptions().SetBufferChunks(32);
    ds.Open();
    ds.Next();
    ds.FetchAll();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(ds.RecordCount(), 10);
}

// ---------------------------------------------------------------------------------------------------------------
// Text and size.

class DataSetText : public vtest::DataSetTest {};

// Only the UNICODE_FSS column is wide on a NONE connection: the UTF8 one is described in its own set.
TEST_F(DataSetText, UnicodeFssColumnOnANoneConnection) {
    TDACDatabase& db = Connect("NONE");
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select C_FSS, C_VC8 from ALLTYPES where ID = 1");
    ds.Open();
    auto* fss = dynamic_cast<TDACWideStringField*>(ds.FieldByName("C_FSS"));
    ASSERT_NE(fss, nullptr);
    EXPECT_EQ(fss->DataType(), plat::ftWideString);
    EXPECT_EQ(fss->AsString(), "café");
    EXPECT_EQ(fss->AsWideString(), u"café");
    auto* utf8 = dynamic_cast<TDACStringField*>(ds.FieldByName("C_VC8"));
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(utf8->AsString(), "café");
    EXPECT_EQ(Access::Descr(ds, 0).Kind, 2);
    EXPECT_EQ(Access::Descr(ds, 1).Kind, 0);
}

// On a UNICODE_FSS connection every text column is described in that set and becomes a wide-string field, except
// the OCTETS one, which keeps set 1.
TEST_F(DataSetText, EveryTextColumnButOctetsIsWideOnAUnicodeFssConnection) {
    TDACDatabase& db = Connect("UNICODE_FSS");
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db),
                                 "select A.C_CHAR, A.C_VC8, A.C_VC9, A.C_VC100, A.C_FSS, A.C_CHAR16, T.NOTE, A.C_GUID"
                                 " from ALLTYPES A join T on T.ID = 6 + A.ID where A.ID = 1");
    ds.Open();
    ASSERT_FALSE(ds.Eof());
    const std::string note = vtest::ServerText(db, "select NOTE from T where ID = 7");
    ASSERT_EQ(note, "Привет");
    for (const char* name : {"C_CHAR", "C_VC8", "C_VC9", "C_VC100", "C_FSS", "C_CHAR16", "NOTE"}) {
        SCOPED_TRACE(name);
        plat::TField* f = ds.FieldByName(name);
        auto* wide = dynamic_cast<TDACWideStringField*>(f);
        ASSERT_NE(wide, nullptr) << f->ClassName();
        EXPECT_EQ(f->DataType(), plat::ftWideString);
        const std::string expected = std::string(name) == "NOTE" ? note : "café";
        EXPECT_EQ(wide->AsString(), expected);
        EXPECT_EQ(wide->AsWideString(), plat::UTF8Decode(expected));
        XSQLVAR info{};
        ds.GetColumnInfo(f, info);
        EXPECT_EQ(info.sqlsubtype & 0xFF, 3);
    }
    plat::TField* guid = ds.FieldByName("C_GUID");
    EXPECT_NE(dynamic_cast<TDACStringField*>(guid), nullptr) << guid->ClassName();
    EXPECT_EQ(guid->DataType(), plat::ftString);
    XSQLVAR info{};
    ds.GetColumnInfo(guid, info);
    EXPECT_EQ(info.sqlsubtype & 0xFF, 1);
}

// Three VARCHAR(8000) on UTF8, 96,000 bytes a record (no table may hold that), read back exactly.
TEST_F(DataSetText, ThreeVarchar8000ValuesReadBackExactly) {
    TDACDatabase& db = Connect();
    const std::string sql = "select cast(rpad('it''s \"q\" ', 8000, 'ж') as varchar(8000)) as A,"
                            " cast(rpad('', 8000, '€') as varchar(8000)) as B,"
                            " cast(rpad('x', 8000, '𝄞') as varchar(8000)) as C from rdb$database";
    const auto server = vtest::ServerRows(db, sql);
    ASSERT_EQ(server.size(), 1u);
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), sql);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ds.Open();
        EXPECT_GT(ds.GetRecordSize(), 96000);
        const char* names[] = {"A", "B", "C"};
        const std::size_t lengths[] = {2 * 8000 - 9, 3 * 8000, 4 * 8000 - 3};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i]);
            plat::TField* f = ds.FieldByName(names[i]);
            EXPECT_EQ(f->Size(), 32000);
            const std::string value = f->AsString();
            EXPECT_EQ(value.size(), lengths[i]);
            EXPECT_EQ(value.size(), server[0][static_cast<std::size_t>(i)].size());
            EXPECT_TRUE(value == server[0][static_cast<std::size_t>(i)]);
        }
        ds.Next();
        EXPECT_TRUE(ds.Eof());
        ds.Close();
    }
}

} // namespace
