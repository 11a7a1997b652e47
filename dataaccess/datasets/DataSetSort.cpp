// The cached dataset's order information and local sorting: the order of the select's ORDER BY, sorting the
// fetched records in memory (only the cache's index entries move) and keeping a record in its place after a
// change.

#include <cstring>
#include <exception>
#include <utility>

#include "dataaccess/core/statement/Query.h"
#include "dataaccess/core/statement/SQLParser.h"
#include "dataaccess/core/util/Numbers.h"
#include "dataaccess/datasets/DataSet.h"
#include "dataaccess/datasets/RecordsCache.h"

namespace varenta {

using namespace plat;

namespace {

// Runs its action when the scope ends, however it ends. An action that fails while another exception leaves
// the scope gives way to it; on a normal exit its exception goes on.
template <class F> class TAtExit {
public:
    explicit TAtExit(F Action) : FAction(std::move(Action)), FUnwinding(std::uncaught_exceptions()) {}
    ~TAtExit() noexcept(false) {
        // Comparing the count, rather than testing for any pending exception, tells whether an
        // exception was thrown after this guard was made. A guard built inside a destructor during
        // an unwinding that was already under way therefore still lets its action's exception
        // propagate.
        if (std::uncaught_exceptions() == FUnwinding) {
            FAction();
            return;
        }
        try {
            FAction();
        } catch (...) {
        }
    }
    TAtExit(const TAtExit&) = delete;
    TAtExit& operator=(const TAtExit&) = delete;

private:
    F FAction;
    int FUnwinding;
};

// A quoted identifier without its quotes (doubled quotes made single); others as they are.
std::string Unquoted(const std::string& Name) {
    // Anything shorter than two characters, or not both opening and closing with a double quote,
    // is returned as it is.
    if (Name.size() < 2 || Name.front() != '"' || Name.back() != '"') return Name;
    std::string out;
    // For "a""b" the loop emits a, then one quote (skipping its twin), then b, giving a"b.
    for (std::size_t i = 1; i + 1 < Name.size(); ++i) {
        out += Name[i];
        if (Name[i] == '"' && Name[i + 1] == '"') ++i;
    }
    return out;
}

// The first '.' outside double quotes; npos when none.
std::size_t UnquotedDotOf(const std::string& Text) {
    bool quoted = false;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        // A doubled quote toggles the flag twice, so the quoting state stays right. In "a.b".c the
        // first dot lies inside quotes and the answer is index 5.
        if (Text[i] == '"') quoted = !quoted;
        if (Text[i] == '.' && !quoted) return i;
    }
    return std::string::npos;
}

bool AllDigits(const std::string& Text) {
    // An empty item is not a column position.
    if (Text.empty()) return false;
    for (char c : Text)
        if (c < '0' || c > '9') return false;
    return true;
}

Integer Sign(Integer Value) {
    // Reduces any answer to -1, 0 or 1, so multiplying by the order's sign cannot overflow.
    return Value < 0 ? -1 : Value > 0 ? 1 : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Order information

void TDACCustomDataSet::BuildOrderInfo() {
    // A local order that is to persist outlives the reopening.
    if (FLocalSorted && FOptions.Contains(poPersistentSorting)) return;
    // The old order is cleared first, so every early return below leaves FOrderFields null rather
    // than partly filled.
    FLocalSorted = false;
    FOrderFields = Null();
    const std::string sql = SelectSQL().Text();
    const Variant items = OrderFieldsOf(sql);
    // A select without a readable ORDER BY leaves no order information at all.
    if (!items.IsArray()) return;
    const Integer count = VarArrayHighBound(items, 1) + 1;
    Variant rows = VarArrayCreate({{0, count - 1}, {0, 1}}, varVariant);
    for (Integer i = 0; i < count; ++i) {
        const std::string item = items.GetElement({i, 0}).AsString();
        TField* field = nullptr;
        std::string bare = item;
        if (AllDigits(item)) {
            // Items longer than nine digits are read as 0 so that std::stoi cannot overflow; ORDER
            // BY 2 then matches the field whose column is 1.
            const Integer position = std::stoi(item.size() > 9 ? std::string("0") : item);
            for (Integer k = 0; k < FieldCount() && !field; ++k)
                if (ColumnOf(Fields()[k]) == position - 1) field = Fields()[k];
            // A numeric item is resolved only by its position; clearing the name skips the name
            // lookups below.
            bare.clear();
        } else if (const std::size_t dot = UnquotedDotOf(item); dot != std::string::npos) {
            // For alias.column the field is looked up by its origin table. If none matches, the
            // part after the dot is tried by column and then by field name.
            field = FindFieldByOrigin(TableOfAliasedField(sql, item));
            bare = item.substr(dot + 1);
        }
        if (!field && !bare.empty()) {
            field = FindFieldByColumn(Unquoted(bare));
            if (!field) field = FindField(Unquoted(bare));
        }
        // An expression orders by no field: the order is not known in field terms.
        if (!field) return;
        rows.PutElement({i, 0}, Variant(field->FieldName()));
        // The parsed flag is stored negated. Column 1 of FOrderFields holds the ascending flag,
        // which is how DoLocalSort writes it and how OrderFieldInfo reads it.
        rows.PutElement({i, 1}, Variant(!items.GetElement({i, 1}).AsBoolean()));
    }
    // The array is assigned only once every item has resolved, so a half-resolved order is never
    // published.
    FOrderFields = std::move(rows);
}

void TDACCustomDataSet::ReapplyLocalOrder() {
    // Comparing against FSortedSelectText, which DoLocalSort recorded, detects that the statement
    // changed since the local sort.
    if (FLocalSorted && SelectSQL().Text() != FSortedSelectText) {
        // Another select: its fields may no longer carry the order.
        bool applicable = FOptions.Contains(poPersistentSorting);
        for (Integer i = 0; applicable && i < OrderFieldsCount(); ++i)
            applicable = FindField(FOrderFields.GetElement({i, 0}).AsString()) != nullptr;
        if (!applicable) {
            FLocalSorted = false;
            FOrderFields = Null();
            // FLocalSorted is already false here, so BuildOrderInfo does not take its early return
            // and re-reads the order from the new select.
            if (FPrepareOptions.Contains(psGetOrderInfo)) BuildOrderInfo();
        }
    }
}

void TDACCustomDataSet::ApplyPersistentOrder() {
    if (!FOptions.Contains(poPersistentSorting)) {
        // Without persistent sorting, order information is kept only when psGetOrderInfo asks for
        // it.
        if (!FPrepareOptions.Contains(psGetOrderInfo)) {
            FOrderFields = Null();
            FLocalSorted = false;
        }
        return;
    }
    if (!FLocalSorted || !FOrderFields.IsArray()) return;
    std::vector<TSortDesignator> fields;
    std::vector<bool> orders;
    for (Integer i = 0; i < OrderFieldsCount(); ++i) {
        // Names are passed as string designators, which SortField resolves by FindField, and each
        // flag becomes that field's ascending order.
        fields.emplace_back(FOrderFields.GetElement({i, 0}).AsString());
        orders.push_back(FOrderFields.GetElement({i, 1}).AsBoolean());
    }
    DoSortEx(fields, orders);
    First();
}

Integer TDACCustomDataSet::OrderFieldsCount() const {
    return FOrderFields.IsArray() ? VarArrayHighBound(FOrderFields, 1) + 1 : 0;
}

TOrderFieldInfo TDACCustomDataSet::OrderFieldInfo(Integer I) {
    TOrderFieldInfo info;
    if (I < 1 || I > OrderFieldsCount()) return info;
    info.Name = FOrderFields.GetElement({I - 1, 0}).AsString();
    info.Ascending = FOrderFields.GetElement({I - 1, 1}).AsBoolean();
    if (TField* f = FindField(info.Name)) {
        info.FieldIndex = f->Index();
        info.Position = f->FieldNo();
    }
    return info;
}

std::string TDACCustomDataSet::OrderFieldNames() const {
    std::string names;
    for (Integer i = 0; i < OrderFieldsCount(); ++i) {
        // Names are joined with ';', as in "NAME;ID", which is the form ResortRecord passes to
        // ExtLocate.
        if (i > 0) names += ';';
        names += FOrderFields.GetElement({i, 0}).AsString();
    }
    return names;
}

// ---------------------------------------------------------------------------------------------------------
// Local sorting

void TDACCustomDataSet::DoSortEx(const std::vector<TSortDesignator>& Fields, const std::vector<bool>& Orders) {
    // FSorting stays set for the whole sort, and the guard clears it and resyncs even when
    // DoLocalSort throws.
    FSorting = true;
    TAtExit finish([this] {
        FSorting = false;
        if (!Active() || ComponentState().Contains(csDestroying)) return;
        CheckBrowseMode();
        // -1 marks an empty dataset, so that an empty dataset that gains a record also counts as a
        // change in record number.
        const Integer before = IsEmpty() ? -1 : RecNo();
        // The records are re-read around the active one, wherever fetching left the cursor.
        if (!IsEmpty()) {
            CursorPosChanged();
            UpdateCursorPos();
        }
        Resync({});
        // If the active record number changed, the cursor goes to the first record; if it did not,
        // it stays where it is.
        if (RecNo() != before) First();
    });
    DoLocalSort(Fields, Orders);
}

TField* TDACCustomDataSet::SortField(const TSortDesignator& Designator) const {
    auto byIndex = [this](Integer Index) { return Index >= 0 && Index < FieldCount() ? Fields()[Index] : nullptr; };
    const auto& value = Designator.Value();
    // A designator is an index, a name, a field pointer or a Variant holding one of the first two.
    // An index outside 0..FieldCount-1 gives nullptr.
    if (const auto* index = std::get_if<Integer>(&value)) return byIndex(*index);
    if (const auto* name = std::get_if<std::string>(&value)) return FindField(*name);
    if (const auto* field = std::get_if<TField*>(&value))
        return *field && (*field)->DataSet() == this ? *field : nullptr;
    const Variant& v = std::get<Variant>(value);
    if (v.VarType() == varInteger) return byIndex(v.AsInteger());
    if (v.VarType() == varString || v.VarType() == varOleStr) return FindField(v.AsString());
    return nullptr;
}

Variant TDACCustomDataSet::SortValue(Integer N, TField* Field) {
    // Fetches just enough rows to reach N: with 10 records cached, N = 12 asks for 3 more.
    if (N >= FRecordCount) FetchRows(N - FRecordCount + 1);
    if (N >= FRecordCount) throw Exception(ComponentPath(this) + ".Can't read record " + std::to_string(N));
    // Read through the filter's record slot: a read that asks the cache whether the record exists costs a scan
    // of its index once records have moved.
    FSortRecord.resize(static_cast<std::size_t>(FRecordBufferSize));
    // The buffer is reused across reads and resized only when FRecordBufferSize changes.
    ReadRecordToBuffer(N, FSortRecord.data());
    // Calculated and lookup values exist only after GetCalcFields has filled them into this
    // buffer.
    if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup) GetCalcFields(FSortRecord.data());
    return RecordValue(FSortRecord.data(), N, Field);
}

Variant TDACCustomDataSet::RecordValue(TRecordBuffer Record, Integer N, TField* Field) {
    TRecordBuffer saved = FFilterBuffer;
    const Integer savedRecord = FFilterRecord;
    TAtExit back([this, saved, savedRecord] {
        FFilterBuffer = saved;
        FFilterRecord = savedRecord;
    });
    FFilterBuffer = Record;
    FFilterRecord = N;
    // The temporary state is declared after the guard, so it is undone first, before the filter
    // slot is given back.
    TTempState state(*this, dsFilter);
    return Field->AsVariant();
}

Integer TDACCustomDataSet::CompareSortValue(const Variant& Value, const Variant& Pivot, TField* Field, bool Ascending) {
    const Integer s = Ascending ? 1 : -1;
    try {
        // Nulls sort first when ascending and last when descending: a null value against pivot 5,
        // ascending, gives -1.
        if (Value.IsNull()) return Pivot.IsNull() ? 0 : -s;
        if (Pivot.IsNull()) return s;
        // The handler's answer is reduced to its sign: 42 counts as 1, which descending order then
        // turns into -1.
        if (OnCompareFieldValues) return s * Sign(OnCompareFieldValues(Field, Value, Pivot));
        const TVariantRelationship r = VarCompareValue(Value, Pivot);
        return r == vrEqual ? 0 : r == vrGreaterThan ? s : -s;
    } catch (const std::exception&) {
        return 0;
    }
}

namespace {

// Quicksort of records 0 .. n - 1 over the cache's index: the pivot is the value of the middle record; equal
// records are never exchanged. The scans stop at the ends of the range, so a comparison that is not a strict
// order (a handler that never answers 0) still ends; the smaller part is sorted by recursion and the larger by
// the loop, so the depth stays below log2 n + 1.
template <class Values, class Read, class Compare, class Equal, class Swap>
void QuickSort(Integer L, Integer R, const Read& ReadValues, const Compare& CompareValues, const Equal& SameValues,
               const Swap& Exchange) {
    while (L < R) {
        Integer i = L, j = R;
        // The pivot is a copy taken before any exchange, so moving the middle record does not
        // change it.
        const Values pivot = ReadValues((L + R) >> 1);
        do {
            Values vi = ReadValues(i);
            while (i < R && CompareValues(vi, pivot) < 0) vi = ReadValues(++i);
            Values vj = ReadValues(j);
            while (j > L && CompareValues(vj, pivot) > 0) vj = ReadValues(--j);
            if (i <= j) {
                // Equal values are stepped over without being exchanged; the scan indices still
                // move past them.
                if (i != j && !SameValues(vi, vj)) Exchange(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        // For L = 0, R = 9 with j = 2 and i = 4, the left part (0..2) is recursed into and the
        // loop continues with 4..9.
        if (j - L < R - i) {
            if (L < j) QuickSort<Values>(L, j, ReadValues, CompareValues, SameValues, Exchange);
            L = i;
        } else {
            if (i < R) QuickSort<Values>(i, R, ReadValues, CompareValues, SameValues, Exchange);
            R = j;
        }
    }
}

} // namespace

void TDACCustomDataSet::DoLocalSort(const std::vector<TSortDesignator>& Fields, const std::vector<bool>& Orders) {
    CheckDataSetOpen(" do local sorting ");
    TCursorGuard cursor(*this);
    // The bookmark lets the cursor return to the same record once the index entries have moved.
    const TBookmark mark = Bookmark();
    DisableControls();
    TAtExit controls([this] { EnableControls(); });
    // Fetching every row first means the sort sees the whole set, not just the part fetched so
    // far.
    FetchAll();

    // Every designator resolves before anything changes.
    const auto count = static_cast<Integer>(Fields.size());
    std::vector<TField*> fields;
    std::vector<bool> ascending;
    for (Integer i = 0; i < count; ++i) {
        TField* f = SortField(Fields[static_cast<std::size_t>(i)]);
        if (!f) throw Exception("Can't sort. Invalid parameter: Fields[" + std::to_string(i) + "]");
        fields.push_back(f);
        // A missing flag is ascending.
        ascending.push_back(static_cast<std::size_t>(i) >= Orders.size() || Orders[static_cast<std::size_t>(i)]);
    }
    // Sorting by no fields clears the order information while still marking the dataset as locally
    // sorted.
    Variant rows = Null();
    if (count > 0) {
        rows = VarArrayCreate({{0, count - 1}, {0, 1}}, varVariant);
        for (Integer i = 0; i < count; ++i) {
            rows.PutElement({i, 0}, Variant(fields[static_cast<std::size_t>(i)]->FieldName()));
            rows.PutElement({i, 1}, Variant(static_cast<bool>(ascending[static_cast<std::size_t>(i)])));
        }
    }
    FOrderFields = std::move(rows);
    FLocalSorted = true;
    FSortedSelectText = SelectSQL().Text();

    const Integer n = FRecordCount;
    // With fewer than two records, or no fields, nothing moves, and the bookmark is not needed.
    if (n < 2 || count == 0) return;
    {
        // Every record takes part, whatever its status.
        const TDACUpdateRecordTypes types = FUpdateRecordTypes;
        FUpdateRecordTypes = {cusUnmodified, cusModified, cusInserted, cusDeleted, cusUninserted};
        TAtExit restoreTypes([this, types] { FUpdateRecordTypes = types; });
        // Only the cache's index entries are exchanged; CacheRow maps a record number to its cache
        // row.
        auto exchange = [this](Integer A, Integer B) { FRecordsCache->SwapRecords(CacheRow(A), CacheRow(B)); };
        auto read = [this](Integer N, TField* Field) {
            try {
                return SortValue(N, Field);
            } catch (const std::exception&) {
                // A record that cannot be read sorts with an empty value instead of stopping the
                // sort.
                return Variant();
            }
        };
        try {
            // With a single field, one Variant is read per record rather than a vector.
            if (count == 1) {
                TField* field = fields[0];
                const bool asc = ascending[0];
                QuickSort<Variant>(
                    0, n - 1, [&](Integer N) { return read(N, field); },
                    [&](const Variant& V, const Variant& P) { return CompareSortValue(V, P, field, asc); },
                    [](const Variant& A, const Variant& B) {
                        try {
                            return VarCompareValue(A, B) == vrEqual;
                        } catch (const std::exception&) {
                            // Values that cannot be compared count as different, so the exchange
                            // goes ahead.
                            return false;
                        }
                    },
                    exchange);
            } else {
                using TValues = std::vector<Variant>;
                QuickSort<TValues>(
                    0, n - 1,
                    [&](Integer N) {
                        TValues values;
                        values.reserve(fields.size());
                        for (TField* f : fields) values.push_back(read(N, f));
                        return values;
                    },
                    [&](const TValues& V, const TValues& P) {
                        for (std::size_t k = 0; k < fields.size(); ++k)
                            if (const Integer c = CompareSortValue(V[k], P[k], fields[k], ascending[k])) return c;
                        return Integer(0);
                    },
                    [](const TValues& A, const TValues& B) {
                        try {
                            for (std::size_t k = 0; k < A.size(); ++k)
                                if (VarCompareValue(A[k], B[k]) != vrEqual) return false;
                            return true;
                        } catch (const std::exception&) {
                            return false;
                        }
                    },
                    exchange);
            }
        } catch (const std::exception&) {
            // The records keep the order they reached, which is no known order.
            FOrderFields = Null();
        }
    }
    // The formerly active record is made active again at its new position.
    if (!mark.empty()) GotoBookmark(mark);
}

// ---------------------------------------------------------------------------------------------------------
// Keeping the order

Variant TDACCustomDataSet::OldSortValue(TField* Field) {
    // Only data fields are read from the cache's saved version; calculated and lookup fields, a
    // missing cache or an empty dataset fall back to the field's own OldValue.
    if (Field->FieldKind() != fkData || !FRecordsCache || IsEmpty()) return Field->OldValue();
    // The saved old version, read through the filter's record slot as a whole record buffer.
    std::vector<Byte> record(static_cast<std::size_t>(FRecordBufferSize), 0);
    Integer number = 0;
    // The active buffer starts with the record number, which also selects the cache row.
    std::memcpy(&number, ActiveBuffer(), sizeof number);
    // The buffer header comes from the active buffer and the record image from the cache's old
    // buffer, so the field reads the value as it was before the edit.
    std::memcpy(record.data(), ActiveBuffer(), RecordImageOffset);
    std::memcpy(record.data() + RecordImageOffset, FRecordsCache->OldBuffer(CacheRow(number)),
                static_cast<std::size_t>(FRecordsCache->BufferSize()));
    return RecordValue(record.data(), number, Field);
}

bool TDACCustomDataSet::NeedResort() {
    if (!FOrderFields.IsArray() || IsEmpty()) return false;
    // The check applies only with poKeepSorting or with the limited-buffer-size cache model.
    if (!FOptions.Contains(poKeepSorting) && FCacheModelOptions->CacheModelKind() != cmkLimitedBufferSize) return false;
    std::vector<TField*> fields;
    bool calculated = false;
    for (Integer i = 0; i < OrderFieldsCount(); ++i)
        if (TField* f = FindField(FOrderFields.GetElement({i, 0}).AsString())) {
            fields.push_back(f);
            calculated = calculated || f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup;
        }
    // Calculated and lookup fields are recomputed into the active buffer, so AsVariant reflects
    // the edit.
    if (calculated) GetCalcFields(ActiveBuffer());
    for (TField* f : fields) {
        const Variant now = f->AsVariant();
        const Variant old = OldSortValue(f);
        // A change between null and non-null counts as a change even when no comparison is
        // possible.
        if (now.IsNull() != old.IsNull()) return true;
        if (!now.IsNull() && VarCompareValue(now, old) != vrEqual) return true;
    }
    return false;
}

void TDACCustomDataSet::ResortRecord() {
    if (IsEmpty() || !FOrderFields.IsArray()) return;
    // Without poKeepSorting an edit is not followed by a move, so the order is no longer known.
    if (!FOptions.Contains(poKeepSorting)) {
        // The records are no longer known to be in order.
        FOrderFields = Null();
        return;
    }
    // The buffer row is remembered so that RestoreActiveRow can put the moved record back on the
    // same screen line.
    const Integer row = ActiveRecord();
    DisableControls();
    TAtExit controls([this] { EnableControls(); });
    DisableScrollEvents();
    TAtExit scroll([this] { EnableScrollEvents(); });
    const bool visibleRecno = FOptions.Contains(poVisibleRecno);
    FOptions.Exclude(poVisibleRecno);
    TAtExit options([this, visibleRecno] {
        if (visibleRecno) FOptions.Include(poVisibleRecno);
    });
    const bool filtered = Filtered();
    TAtExit filter([this, filtered] {
        if (filtered && Active()) SetFiltered(true);
    });
    FResortRecNo = RecNo();
    TAtExit resortRecNo([this] { FResortRecNo = -1; });
    // With the filter off, the search runs over every record; the guard turns the filter back on
    // if the dataset is still active.
    if (filtered) {
        SetFiltered(false);
        First();
        SetRecNo(FResortRecNo);
    }

    std::vector<TField*> fields;
    bool calculated = false;
    for (Integer i = 0; i < OrderFieldsCount(); ++i) {
        // Unlike NeedResort, the lookup is by FieldByName, so every stored order field has to
        // exist here.
        TField* f = FieldByName(FOrderFields.GetElement({i, 0}).AsString());
        fields.push_back(f);
        calculated = calculated || f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup;
    }
    if (calculated) GetCalcFields(ActiveBuffer());
    std::vector<Variant> values;
    for (TField* f : fields) values.push_back(f->AsVariant());

    // A nearest, sorted search with the record's own values finds the place where those values
    // belong.
    ExtLocate(OrderFieldNames(), values, TLocateFlags{lfSortedSearch, lfNearest}, true, 0);
    Integer target = RecNo();
    // When the search lands after the record, taking the record out shifts that spot up by one:
    // from 3, a landing at 8 gives target 7. At end of data the landing position is kept.
    if (target > FResortRecNo && !Eof()) --target;
    if (target != FResortRecNo) {
        MoveRecord(FResortRecNo, target);
        SetRecNo(target);
    } else {
        SetRecNo(FResortRecNo);
    }
    // The record's new position is brought back onto the buffer row it was on before.
    RestoreActiveRow(row);
    FSkipResync = true;
}

void TDACCustomDataSet::RestoreActiveRow(Integer Row) {
    if (ActiveRecord() == Row) return;
    DisableControls();
    TAtExit controls([this] { EnableControls(); });
    DisableScrollEvents();
    TAtExit scroll([this] { EnableScrollEvents(); });
    // Scrolling past the row and back by as far as the scroll went leaves the record on the row.
    const Integer moved = ActiveRecord() < Row ? MoveBy(-Row) : MoveBy(BufferCount() - Row - 1);
    MoveBy(-moved);
}

} // namespace varenta
