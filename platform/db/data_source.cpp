/*
 * Keeps datasets, data sources and data links wired both ways: a source holds one dataset pointer
 * and a list of links, each link holds its source, and the dataset keeps its own list of sources
 * through addDataSource and removeDataSource. Dataset events reach TDataSource::DataEvent, which
 * hands them to each link's dataEvent, and that turns them into the link's virtual handlers.
 * Attaching or detaching a link, or changing its BufferCount, asks the dataset to size its record
 * ring to the largest count among its links.
 */
#include "platform/db/data_source.h"

#include <algorithm>

#include "platform/db/dataset.h"

namespace plat {

// ---- TDataSource ----

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

// The dataset is detached first so no more events arrive. The links are then cut by swapping the
// list out and clearing each link's pointer and flag, so ActiveChanged is not called.
TDataSource::~TDataSource() {
    Destroying();
    CallHandled([this] { SetDataSet(nullptr); });
    std::vector<TDataLink*> links;
    links.swap(links_);
    for (TDataLink* link : links) {
        link->dataSource_ = nullptr;
        link->active_ = false;
    }
}

void TDataSource::SetDataSet(TDataSet* Value) {
    if (Value == dataSet_) return;
    TDataSet* old = dataSet_;
    if (old) {
        old->removeDataSource(this);
        old->RemoveFreeNotification(this);
    }
    dataSet_ = Value;
    if (Value) {
        Value->FreeNotification(this);
        Value->addDataSource(this);
    }
    updateLinks();
}

TDataSetState TDataSource::State() const {
    return dataSet_ ? dataSet_->State() : dsInactive;
}

// Follows each dataset's own data source upwards. The seen list stops a cycle of sources that
// point back at each other, which would otherwise loop forever; a cycle ends with false.
bool TDataSource::IsLinkedTo(const TDataSet* DataSet) const {
    std::vector<const TDataSource*> seen;
    const TDataSource* src = this;
    while (src && std::find(seen.begin(), seen.end(), src) == seen.end()) {
        seen.push_back(src);
        if (!src->dataSet_) return false;
        if (src->dataSet_ == DataSet) return true;
        src = src->dataSet_->GetDataSource();
    }
    return false;
}

// A handler may detach links, so the loop runs on a copy and skips any link no longer in links_.
void TDataSource::DataEvent(TDataEvent Event, std::intptr_t Info) {
    std::vector<TDataLink*> links = links_;
    for (TDataLink* link : links)
        if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->dataEvent(Event, Info);
}

void TDataSource::updateLinks() {
    std::vector<TDataLink*> links = links_;
    for (TDataLink* link : links)
        if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->updateActive();
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // The dataset detaches its sources itself when it goes; this covers a dataset that never got that far.
    if (Operation == opRemove && AComponent == dataSet_) {
        dataSet_ = nullptr;
        updateLinks();
    }
}

// ---- TDataLink ----

TDataLink::~TDataLink() {
    if (dataSource_) {
        TDataSource* src = dataSource_;
        dataSource_ = nullptr;
        std::erase(src->links_, this);
        if (src->dataSet_) CallHandled([src] { src->dataSet_->UpdateBufferCount(); });
    }
}

void TDataLink::SetDataSource(TDataSource* Value) {
    if (Value == dataSource_) return;
    if (dataSource_) {
        TDataSource* old = dataSource_;
        std::erase(old->links_, this);
        dataSource_ = nullptr;
        if (old->dataSet_) old->dataSet_->UpdateBufferCount();
    }
    dataSource_ = Value;
    if (Value) {
        Value->links_.push_back(this);
        if (Value->dataSet_) Value->dataSet_->UpdateBufferCount();
    }
    updateActive();
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

void TDataLink::SetBufferCount(Integer Value) {
    if (Value < 1) Value = 1;
    if (Value == bufferCount_) return;
    bufferCount_ = Value;
    if (TDataSet* ds = DataSet()) ds->UpdateBufferCount();
}

void TDataLink::updateActive() {
    TDataSet* ds = DataSet();
    bool now = ds && ds->Active();
    if (now == active_) return;
    active_ = now;
    ActiveChanged();
}

// deUpdateState is handled even while the link is inactive, because it is the event that can make
// it active; an inactive link gets no other event. For field and record changes Info carries a
// TField pointer, for scrolls the shift count.
void TDataLink::dataEvent(TDataEvent Event, std::intptr_t Info) {
    if (Event == deUpdateState) {
        updateActive();
        return;
    }
    if (!active_) return;
    switch (Event) {
    case deFieldChange:
    case deRecordChange:
        RecordChanged(reinterpret_cast<TField*>(Info));
        break;
    case deDataSetChange:
        DataSetChanged();
        break;
    case deDataSetScroll:
        DataSetScrolled(static_cast<Integer>(Info));
        break;
    case deLayoutChange:
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deUpdateState:
        break;
    }
}

} // namespace plat
