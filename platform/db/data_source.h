// TDataSource and TDataLink: how controls and detail datasets follow a dataset.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/db/db_types.h"

namespace plat {

class TDataLink;

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* Value);
    TDataSetState State() const;
    // True when its dataset, or one reached upwards through the datasets' own data sources, is DataSet.
    bool IsLinkedTo(const TDataSet* DataSet) const;
    void DataEvent(TDataEvent Event, std::intptr_t Info);
    Integer LinkCount() const { return static_cast<Integer>(links_.size()); }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TDataLink;
    friend class TDataSet;
    void updateLinks();

    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
};

class TDataLink : public TObject {
public:
    TDataLink() = default;
    ~TDataLink() override;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* Value);
    TDataSet* DataSet() const;
    bool Active() const { return active_; }
    Integer BufferCount() const { return bufferCount_; }
    void SetBufferCount(Integer Value);

protected:
    virtual void ActiveChanged() {}
    virtual void RecordChanged(TField*) {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(Integer) { DataSetChanged(); }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void UpdateRecord() {}
    virtual void CheckBrowseMode() {}

private:
    friend class TDataSource;
    void dataEvent(TDataEvent Event, std::intptr_t Info);
    // Compares Active with the source and dataset now and tells the link when it changed.
    void updateActive();

    TDataSource* dataSource_ = nullptr;
    Integer bufferCount_ = 1;
    bool active_ = false;
};

} // namespace plat
