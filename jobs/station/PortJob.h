#pragma once
// One job at a port of a station, whatever its kind: it runs on the
// station's tick and tells the station when it has ended.

#include "jobs/station/JobRunner.h"
#include "jobs/station/JobRelay.h"
#include "jobs/station/StationReport.h"

#include <optional>

class PortJob {
public:
    virtual ~PortJob() = default;
    virtual void start() = 0;
    // One tick (SequencerTick).
    virtual void tick() = 0;
    virtual bool finished() const = 0;
    virtual void interrupt() = 0;
    virtual const JobOutcome& outcome() const = 0;
    // When the unit answered, on the station's clock; none before. From
    // then on, stopping the job may leave the unit half written.
    virtual std::optional<double> unitAnsweredAt() const = 0;
    // What the job did with its unit, for the end table.
    virtual void fillRow(StationRow& row) const = 0;
    virtual void closeCapture() {}
    // The unit's record could not be begun, so the unit was not touched:
    // the job met a unit but did no unit's work.
    virtual bool unitRecordRefused() const { return false; }
    // The job object behind an upload or factory job; null for others.
    virtual JobControls* form() { return nullptr; }
};
