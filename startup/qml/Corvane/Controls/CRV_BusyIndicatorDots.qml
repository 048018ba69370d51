CRV_BusyIndicator {
    big: false
}
