// TDACCustomDataSet: record numbers, moving a record, resynchronising, the calculated-field and end-scroll
// brackets, Locate, ExtLocate and Lookup.
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "dataaccess/core/connection/Timer.h"
#include "dataaccess/core/statement/Query.h"
#include "dataaccess/core/util/Strings.h"
#include "dataaccess/datasets/DataSet.h"
#include "dataaccess/datasets/RecordsCache.h"
#include "platform/text.h"

namespace varenta {

using namespace plat;

namespace {

// Runs its action when the scope ends, unless released or run early.
class TOnExit {
public:
    // Only a non-empty action is run, and it runs at most once, either here or through Run.
    explicit TOnExit(std::function<void()> Action) : FAction(std::move(Action)) {}
    // An error here is lost: paths whose clean-up may fail call Run themselves.
    ~TOnExit() {
        try {
            if (FAction) FAction();
        } catch (...) {
        }
    }
    TOnExit(const TOnExit&) = delete;
    TOnExit& operator=(const TOnExit&) = delete;
    // Runs the action now, once.
    void Run() {
        // The action is moved out and the member then set to null explicitly, because a moved-from
        // std::function is left in an unspecified state; the null makes the destructor and any
        // second Run do nothing, even if the action throws.
        auto a = std::move(FAction);
        FAction = nullptr;
        if (a) a();
    }

private:
    std::function<void()> FAction;
};

bool IsStringVariant(const Variant& V) {
    const TVarType t = VarType(V);
    return t == varString || t == varOleStr;
}

// Boolean counts as numeric here, so MatchActive never converts the field value to a boolean key's
// type before comparing.
bool IsNumericVariant(const Variant& V) {
    switch (VarType(V)) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

// Only these two types get the case folding and the partial and pattern matches in MatchActive;
// other field types compare as plain variants.
bool IsStringField(const TField* Field) {
    const TFieldType t = Field->DataType();
    return t == ftString || t == ftWideString;
}

// One variant or a variant array as a list of values.
std::vector<Variant> KeyValueList(const Variant& KeyValues) {
    std::vector<Variant> values;
    // Only a one-dimensional array is split. A key array with bounds 1..2 gives two values; any
    // other variant, including a multi-dimensional array, becomes a single value.
    if (VarIsArray(KeyValues) && VarArrayDimCount(KeyValues) == 1) {
        for (Integer i = VarArrayLowBound(KeyValues, 1); i <= VarArrayHighBound(KeyValues, 1); ++i)
            values.push_back(KeyValues.GetElement({i}));
    } else {
        values.push_back(KeyValues);
    }
    return values;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Record numbers

bool TDACCustomDataSet::AllRowsFetched() const {
    // Having no current select, a closed one, or one at Eof all count as fully fetched, so
    // FetchAllRows does nothing in those cases.
    return !FQCurrentSelect || !FQCurrentSelect->Open() || FQCurrentSelect->Eof();
}

void TDACCustomDataSet::FetchAllRows() {
    if (AllRowsFetched()) return;
    TCursorGuard cursor(*this);
    // Each call caches one more row, until FetchOneToCache reports that there are none left; the
    // cursor guard is held for the whole loop.
    while (FetchOneToCache()) {
    }
}

void TDACCustomDataSet::SetRecNo(Integer Value) {
    CheckBrowseMode();
    if (Value < 1) Value = 1;
    // Positions past the loaded rows force a full fetch before clamping. Asking for 500 with 120
    // loaded and 300 in total goes to record 300.
    if (Value > FRecordCount) {
        FetchAllRows();
        Value = std::min(Value, FRecordCount);
    }
    // A value still below 1 here means the dataset holds no records; moving to the current record
    // fires no scroll events.
    if (Value < 1 || Value == RecNo()) return;
    DoBeforeScroll();
    FCurrentRecord = Value - 1;
    Resync({});
    DoAfterScroll();
}

void TDACCustomDataSet::MoveRecord(Integer FromRecNo, Integer ToRecNo) {
    CheckActive();
    if (ToRecNo < 1) ToRecNo = 1;
    // FromRecNo only triggers the fetch and is never clamped; both positions are turned into cache
    // rows from zero-based indexes.
    if (ToRecNo > FRecordCount || FromRecNo > FRecordCount) {
        FetchAllRows();
        if (ToRecNo > FRecordCount) ToRecNo = FRecordCount;
    }
    FRecordsCache->MoveRecord(CacheRow(FromRecNo - 1), CacheRow(ToRecNo - 1));
    Resync({});
}

void TDACCustomDataSet::Resync(TResyncMode Mode) {
    if (!Active()) return;
    if (FDeferredResync) {
        // The resync a bracket held back: runs now, and the bracket ends.
        FDeferredResync = false;
        // A pending skip is used up here too, but controls and scroll events are enabled again
        // whether or not the resync runs, and the requested Mode is ignored.
        if (FSkipResync)
            FSkipResync = false;
        else
            TDataSet::Resync({});
        EnableControls();
        EnableScrollEvents();
        return;
    }
    // Each skip swallows exactly one resync.
    if (FSkipResync) {
        FSkipResync = false;
        return;
    }
    TDataSet::Resync(Mode);
}

// ---------------------------------------------------------------------------------------------------------
// Brackets and timers

void TDACCustomDataSet::GetCalcFields(TRecordBuffer Buffer) {
    if (FDisableCalcCount == 0) TDataSet::GetCalcFields(Buffer);
}

void TDACCustomDataSet::EnableCalcFields() {
    // Disables nest as a counter: with two disables, the first enable only lowers the count from 2
    // to 1, and the second recomputes. Calling it at 0 does nothing, so the count never goes
    // negative.
    if (FDisableCalcCount == 0 || --FDisableCalcCount > 0) return;
    if (!Active() || CalcFieldsSize() == 0) return;
    DisableControls();
    DisableScrollEvents();
    TOnExit restore([this] {
        EnableScrollEvents();
        EnableControls();
    });
    // Only buffers flagged bfCurrent are recomputed. The restore guard re-enables scroll events
    // and controls even when a calculation throws.
    for (Integer i = 0; i < BufferedRecordCount(); ++i)
        if (GetBookmarkFlag(Buffers(i)) == bfCurrent) TDataSet::GetCalcFields(Buffers(i));
}

void TDACCustomDataSet::SetOnEndScroll(const TNotifyEvent& Value) {
    FOnEndScroll = Value;
    // The timer is made once, when the first handler is set. Clearing the handler keeps it, and
    // its interval is the MasterScrollInterval at creation.
    if (FOnEndScroll && !FEndScrollTimer) {
        FEndScrollTimer = std::make_unique<TDACTimer>(nullptr);
        FEndScrollTimer->SetEnabled(false);
        FEndScrollTimer->SetInterval(MasterScrollInterval);
        FEndScrollTimer->SetOnTimer(TNotifyEvent(this, &TDACCustomDataSet::EndScrollTimer));
    }
}

void TDACCustomDataSet::EndScrollTimer(TObject*) {
    // The timer is stopped before the handler runs, so each start gives one call at most.
    FEndScrollTimer->SetEnabled(false);
    if (FOnEndScroll) FOnEndScroll(this);
}

// ---------------------------------------------------------------------------------------------------------
// Locating

Integer TDACCustomDataSet::MatchActive(const std::vector<TField*>& Fields, const std::vector<Variant>& Values,
                                       TLocateFlags Flags) {
    // The result is 0 when every field matches. It is -1 when, in a sorted search, the key orders
    // after the current record, so the search must go forward. Otherwise it is 1.
    const bool caseless = Flags.Contains(lfCaseInsensitive);
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        TField* field = Fields[i];
        // Missing values count as null keys, so a short value list only matches records whose
        // remaining key fields are null.
        Variant key = i < Values.size() ? Values[i] : Variant::Null();
        const bool text = IsStringField(field);
        if (text && caseless && IsStringVariant(key)) key = Variant(AnsiUpperCase(VarToStr(key)));
        Variant value;
        // With a string key, the field is read as text, so the comparison below is done on
        // strings.
        if (field->IsNull())
            value = Variant::Null();
        else if (IsStringVariant(key))
            value = Variant(field->AsString());
        else
            value = field->Value();
        if (VarIsNull(key) && VarIsNull(value)) continue;
        bool match = false;
        bool ordered = false; // whether key and value could be compared
        bool keyAbove = false;
        if (!VarIsNull(key) && !VarIsNull(value)) {
            try {
                // A non-numeric key turns the value into the key's type. If that conversion
                // throws, the field gives no match and no order.
                if (!IsNumericVariant(key)) value = VarAsType(value, VarType(key));
                if (text && IsStringVariant(key)) {
                    std::string v = VarToStr(value);
                    if (caseless) v = AnsiUpperCase(v);
                    const std::string k = VarToStr(key);
                    // For example, "SMITH" matches the partial key "SM". An empty key matches
                    // every non-null value, and a value shorter than the key never matches.
                    if (Flags.Contains(lfPartialKey))
                        match = v.compare(0, k.size(), k) == 0;
                    else if (Flags.Contains(lfLikePattern))
                        match = LikeMatch(v, k);
                    else
                        match = v == k;
                    // The folded text is kept so that the ordering test below compares both sides
                    // in the same case.
                    value = Variant(v);
                } else if (VarIsEmpty(key) || VarIsEmpty(value)) {
                    match = VarIsEmpty(key) && VarIsEmpty(value);
                } else {
                    match = key == value;
                }
                // Order is only worked out for a sorted search that has missed.
                if (!match && Flags.Contains(lfSortedSearch)) {
                    keyAbove = key > value;
                    ordered = true;
                }
            } catch (const EVariantError&) {
                match = false; // a value that cannot take the key's type is no match
            }
        } else {
            // Nulls order first: a null value orders before any key, a null key after no value.
            keyAbove = VarIsNull(value);
            ordered = true;
        }
        if (match) continue;
        // Without a sorted search, any field that misses gives 1, and the later fields are not
        // looked at.
        if (!Flags.Contains(lfSortedSearch)) return 1;
        bool ascending = true;
        // FOrderFields has one row per order field, and the second column holds whether that field
        // ascends. Key fields beyond its rows are taken as ascending.
        if (VarIsArray(FOrderFields) &&
            static_cast<Integer>(i) <= VarArrayHighBound(FOrderFields, 1) - VarArrayLowBound(FOrderFields, 1)) {
            const Integer row = VarArrayLowBound(FOrderFields, 1) + static_cast<Integer>(i);
            ascending = FOrderFields.GetElement({row, VarArrayLowBound(FOrderFields, 2) + 1}).AsBoolean();
        }
        if (!ordered) return 1;
        // For example, with an ascending field, key 50 and value 30, the key is above the value,
        // so the result is -1 and the search moves forward.
        return keyAbove == ascending ? -1 : 1;
    }
    return 0;
}

bool TDACCustomDataSet::SortedSearch(const std::vector<TField*>& Fields, const std::vector<Variant>& Values,
                                     TLocateFlags Flags, Integer& Last) {
    bool stepSpent = false;
    // The search starts at the last loaded record. If that record is FResortRecNo, it steps back
    // once, and that uses up the single step allowed.
    SetRecNo(FRecordCount);
    if (RecNo() == FResortRecNo && RecNo() > 1) {
        SetRecNo(RecNo() - 1);
        stepSpent = true;
    }
    Last = MatchActive(Fields, Values, Flags);
    if (Last == 0) return true;
    // A key above the last loaded record is searched for by fetching forward one record at a time.
    // The loop stops at a match, or at 1 once it has passed the key.
    if (Last < 0) {
        // The key lies beyond the loaded rows: go on one record at a time.
        for (;;) {
            Next();
            if (Eof()) return false;
            Last = MatchActive(Fields, Values, Flags);
            if (Last >= 0) return Last == 0;
        }
    }
    Integer high = RecNo();
    if (FResortRecNo == 1 && !stepSpent)
        stepSpent = true;
    else
        SetRecNo(1);
    Integer low = 1;
    for (;;) {
        // The bounds step over FResortRecNo so that the binary search never compares against it.
        if (low == FResortRecNo) ++low;
        if (high == FResortRecNo) --high;
        if (high < low) return false;
        // For example, with low 1 and high 9 it probes record 5; a result of -1 there sets low to
        // 6.
        SetRecNo((low + high) / 2);
        // Landing on FResortRecNo moves one record forward the first time; landing on it again
        // ends the search with no result.
        if (RecNo() == FResortRecNo) {
            if (stepSpent) return false;
            Next();
            stepSpent = true;
        }
        Last = MatchActive(Fields, Values, Flags);
        if (Last == 0) return true;
        const Integer n = RecNo();
        if (Last < 0) {
            // A bound that does not change means the range cannot shrink any further, so the key
            // is absent.
            if (low == n + 1) return false;
            low = n + 1;
        } else {
            if (high == n - 1) return false;
            high = n - 1;
        }
    }
}

bool TDACCustomDataSet::ExtLocate(const std::string& KeyFields, const std::vector<Variant>& KeyValues,
                                  TLocateFlags Flags, bool FromBeginning, Byte Direction) {
    // An empty dataset returns before anything is disabled.
    if (IsEmpty()) return false;
    std::vector<TField*> fields;
    GetFieldList(fields, KeyFields);
    DisableControls();
    // The guards give the enables back in reverse order if the search throws.
    TOnExit controls([this] { EnableControls(); });
    DisableScrollEvents();
    TOnExit scroll([this] { EnableScrollEvents(); });
    const TBookmark start = Bookmark();
    const Integer startRecNo = RecNo();
    // This count of cached rows bounds an lfLoadedOnly scan.
    const Integer loaded = FRecordCount;
    bool calcKey = false;
    // Calculated fields are only turned off during the walk when no key field is calculated or a
    // lookup, since those fields need their values while matching.
    for (TField* f : fields) calcKey = calcKey || f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup;
    std::optional<TOnExit> calc;
    if (!calcKey) {
        DisableCalcFields();
        calc.emplace([this] { EnableCalcFields(); });
    }
    const bool sorted = Flags.Contains(lfSortedSearch);
    const bool loadedOnly = Flags.Contains(lfLoadedOnly);
    bool found = false;
    try {
        if (FromBeginning) First();
        Integer last = 1;
        // A sorted search with lfLoadedOnly falls back to the linear scan. A Direction of 2 scans
        // backward, and any other value scans forward.
        if (sorted && !loadedOnly) {
            found = SortedSearch(fields, KeyValues, Flags, last);
        } else {
            const bool back = Direction == 2;
            for (;;) {
                last = MatchActive(fields, KeyValues, Flags);
                if (last == 0) {
                    found = true;
                    break;
                }
                if (back) {
                    Prior();
                    if (Bof()) break;
                } else {
                    // Only the rows cached when the search began: never fetch.
                    if (loadedOnly && RecNo() >= loaded) break;
                    Next();
                    if (Eof()) break;
                }
            }
        }
        // When the key orders after the record where the search stopped, the cursor moves one
        // record on, to the nearest following record.
        if (!found && Flags.Contains(lfNearest) && last < 0) Next();
        CursorPosChanged();
    } catch (...) {
        // Calculated fields are enabled again before the cursor goes back to where it started; the
        // destructors then enable scroll events and controls while the error travels up.
        calc.reset();
        if (RecNo() != startRecNo) {
            try {
                GotoBookmark(start);
            } catch (...) {
                // The search's own error is the one to report.
            }
        }
        throw;
    }
    if (calc) calc->Run();
    // The cursor goes back to the start with scroll events still off, and they are enabled before
    // the final move, so the events fire once for the single move from start to target rather than
    // for each record visited.
    if (found) {
        const TBookmark target = Bookmark();
        if (RecNo() != startRecNo) {
            GotoBookmark(start);
            scroll.Run();
            GotoBookmark(target);
        }
    } else if (RecNo() != startRecNo && !Flags.Contains(lfNearest) && !sorted) {
        GotoBookmark(start);
    }
    scroll.Run();
    controls.Run();
    return found;
}

bool TDACCustomDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    TLocateFlags flags;
    // Only the case and partial-key options carry over; the search is always unsorted, starts from
    // the first record and goes forward.
    if (Options.Contains(loCaseInsensitive)) flags.Include(lfCaseInsensitive);
    if (Options.Contains(loPartialKey)) flags.Include(lfPartialKey);
    const bool found = ExtLocate(KeyFields, KeyValueList(KeyValues), flags, true, 0);
    if (found) {
        DisableControls();
        TOnExit controls([this] { EnableControls(); });
        DisableScrollEvents();
        TOnExit scroll([this] { EnableScrollEvents(); });
        const Integer n = RecNo();
        // Centering the found record in the buffers happens while controls are off, so the display
        // updates once.
        Resync({rmCenter});
        SetRecNo(n);
        scroll.Run();
        controls.Run();
    }
    return found;
}

Variant TDACCustomDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues,
                                  const std::string& ResultFields) {
    // A blank result field list or an empty dataset gives Null without moving the cursor.
    if (Trim(ResultFields).empty() || IsEmpty()) return Variant::Null();
    DisableControls();
    TOnExit controls([this] { EnableControls(); });
    DisableScrollEvents();
    TOnExit scroll([this] { EnableScrollEvents(); });
    const TBookmark start = Bookmark();
    const Integer startRecNo = RecNo();
    // Returning to the start happens whether or not a record is found, so the cursor does not
    // move. On an error this guard, declared last, runs before the enables.
    TOnExit back([&] {
        if (RecNo() != startRecNo) GotoBookmark(start);
    });
    TLocateFlags flags;
    // A sorted search is used only when the order field names equal KeyFields exactly and every
    // row is loaded.
    if (!VarIsNull(FOrderFields) && !VarIsEmpty(FOrderFields) && OrderFieldNames() == KeyFields && AllRowsFetched())
        flags.Include(lfSortedSearch);
    Variant result = Variant::Null();
    // The result is read at the found record, before the cursor goes back.
    if (ExtLocate(KeyFields, KeyValueList(KeyValues), flags, true, 0)) result = FieldValues(ResultFields);
    back.Run();
    scroll.Run();
    controls.Run();
    return result;
}

} // namespace varenta
