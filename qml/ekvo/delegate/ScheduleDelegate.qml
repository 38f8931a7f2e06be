import QtQuick 2.15

// One row of a schedule list: as a plan row, with the grade letter ("A", "B", "C") at the right
// end of the caption line.
PlanDelegate {
    namePrefix: "scheduleRow"
    grade: ["", "A", "B", "C"][Number(model.important)] || ""
}
