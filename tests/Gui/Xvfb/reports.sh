#!/usr/bin/env bash
# Drives the Reports screen on an X server of its own with xdotool: two report cards,
# the second with a failed share destination; its file list opened by a click, the retry
# clicked, the preview opened by a click on the card. Screenshots go to the output folder.
set -uo pipefail
demo=$1
out=$2
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

source "$(dirname "${BASH_SOURCE[0]}")/demo-driver.sh"
wide() { shot_crop=1220x780 shot "$1"; }
read_places
step="start"; expect preview=0 files=0 retries=0 retryenabled=1 status=4
wide two-cards
step="share destination clicked"; click share; expect files=1
step="card clicked"; click card; expect preview=1 uuid=R-2
wide failed-share-expanded-with-preview
step="retry clicked"; click retry; expect retries=1 retryenabled=0
step="card clicked again"; click card; expect preview=0
finish_demo
