#!/usr/bin/env bash
# Drives the control gallery on an X server of its own with xdotool, as a user would: the
# gallery is copied alone into an empty folder and started from there, once under strace
# to show that it opens no file of ours, then for the steps. Each page is clicked open
# through the tab bar; colours are read off the screen where a look is the point;
# screenshots of each state go to the output folder. Passes when no step failed and the
# gallery ended with 0.
set -uo pipefail
gallery=$1
out=$2
# Which of the runs: "traced" (the run under strace), or pages joined by commas (texts,
# buttons, dialogs, inputs, scrolling, feedback, checks, combos, startupdialogs,
# issuereport), each part on a gallery of its own; all of them when not given.
part=${3:-all}
in_part() { [[ $part == all || ,$part, == *,$1,* ]]; }
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb
# Drawn on the GUI thread: the threaded render loop's signals reach the GUI thread as posted
# proxy objects, and one in flight at the program's end fails the leak check.
export QSG_RENDER_LOOP=basic
unset QML_IMPORT_PATH QML2_IMPORT_PATH
# No session bus: without one Qt would autolaunch a bus daemon, which outlives the gallery
# and keeps the traced run's strace waiting for it.
export DBUS_SESSION_BUS_ADDRESS=disabled:

source "$(dirname "${BASH_SOURCE[0]}")/../../../Gui/Xvfb/program-driver.sh"
shot_crop=1000x700

empty=$work/empty
mkdir "$empty"
cp "$gallery" "$empty/"
cd "$empty" || exit 1

next_line() {
    if ! IFS= read -r -t 60 line <&"${GALLERY[0]}"; then
        echo "no answer from the gallery" >&2
        exit 1
    fi
}
# Starts the copy (through the command before it, if any) and waits for its window.
start_gallery() {
    coproc GALLERY { exec "$@" ./startup_qml_gallery 2>>"$out/gallery.log"; }
    pid=$GALLERY_PID
    next_line
    [[ $line == READY ]] || { echo "gallery: $line" >&2; exit 1; }
    window=$(xdotool search --onlyvisible --name "^Control gallery$" | head -1)
    [[ -n $window ]] || { echo "no gallery window" >&2; exit 1; }
    focus_window || fail "the gallery did not take the keyboard focus"
}
quit_gallery() {
    echo quit >&"${GALLERY[1]}"
    wait "$pid"
    status=$?
    pid=
    [[ $status -eq 0 ]] || fail "the gallery ended with $status"
}
# The item's centre in $cx $cy and its box in $bx $by $bw $bh; false when it is not shown.
where() {
    echo "where-$1" >&"${GALLERY[1]}"
    next_line
    read -r _ _ cx cy bx by bw bh <<<"$line"
    [[ $cx != none ]]
}
click() { where "$1" && act xdotool mousemove "$cx" "$cy" click 1; }
# The pointer to a corner where it hovers nothing; the screen may or may not change.
away() {
    xdotool mousemove 990 690
    settle "" || true
}
# Asks the gallery for its state until it shows each wanted "key=value"; fails after 20 s.
expect() {
    local deadline=$((SECONDS + 20)) missing want
    while :; do
        echo "?" >&"${GALLERY[1]}"
        next_line
        missing=()
        for want in "$@"; do
            [[ " $line " == *" $want "* ]] || missing+=("$want")
        done
        ((${#missing[@]} == 0 || SECONDS >= deadline)) && break
        sleep 0.1
    done
    for want in "${missing[@]}"; do
        fail "at $step: wanted $want in: $line"
    done
}
# The pixels of the screen's box $1 $2 $3 $4 (x y w h), one "rrggbb" a line, row by row.
pixels() {
    import -window root -crop "${3}x${4}+$1+$2" -depth 8 txt:- 2>/dev/null | tail -n +2 |
        grep -o '#[0-9A-Fa-f]\{6\}' | cut -c2- | tr 'a-f' 'A-F'
}
# Whether the colours $1 and $2 differ by at most $3 (6 unless told) in every channel.
near() {
    local i a b
    for i in 0 2 4; do
        a=$((16#${1:i:2})) b=$((16#${2:i:2}))
        ((a - b <= ${3:-6} && b - a <= ${3:-6})) || return 1
    done
}
# The darkest pixel of a box (the most covered pixel of a shape drawn on white).
darkest() {
    local px min= v best=
    for px in $(pixels "$@"); do
        v=$((16#${px:0:2} + 16#${px:2:2} + 16#${px:4:2}))
        if [[ -z $min ]] || ((v < min)); then
            min=$v best=$px
        fi
    done
    echo "$best"
}
# How many pixels of a box are neither white nor the colour $5: the soft edge of a shape.
soft_pixels() {
    pixels "$1" "$2" "$3" "$4" | awk -v fill="$5" '$1 != "FFFFFF" && $1 != fill { n++ } END { print n + 0 }'
}
# Checks that the screen at $2 $3 shows the colour $4 (within $5), for the step $1.
expect_colour() {
    local seen
    seen=$(screen_colour "$2" "$3" | tr 'a-f' 'A-F')
    near "$seen" "$4" "${5:-6}" || fail "$1: #$seen at $2,$3, expected #$4"
}
expect_darkest() {
    local seen
    seen=$(darkest "$2" "$3" "$4" "$5")
    near "$seen" "$6" "${7:-6}" || fail "$1: darkest #$seen in ${4}x$5+$2+$3, expected #$6"
}

if in_part traced; then
    # --- Nothing of ours comes from disk: a run under strace that shows every page. LeakSanitizer
    # cannot work under a tracer; the steps' run below keeps it.
    ASAN_OPTIONS=detect_leaks=0 start_gallery strace -f -qq -e trace=open,openat,stat,statx,newfstatat,access -o "$work/files.log"
    # The feedback page's spinners keep the screen moving: each page is waited for by its index.
    index=1
    for tab in tabDialogs tabButtons tabInputs tabScrolling tabFeedback tabChecks tabCombos tabStartupDialogs tabIssueReport \
               tabTexts; do
        step="traced page $tab"
        where "$tab" && xdotool mousemove "$cx" "$cy" click 1
        expect page=$((index % 10))
        index=$((index + 1))
    done
    quit_gallery
    # Our libraries are shared objects in a debug build, found through their folders; the
    # modules' files are in none of them.
    ours=$(grep -E '"[^"]*(/work/|Corvane|TovStartup|Gallery/|qmldir|\.qml|\.svg|Lato)[^"]*"' "$work/files.log" |
        grep -v ENOENT | grep -Ev '"/usr/(lib|share)/' | grep -Ev '/lib[A-Za-z_]+\.so"|S_IFDIR' || true)
    [[ -z $ours ]] || fail "files of ours read from disk: $ours"
    # Every path the traced run opened or looked at, for the record; a trace of nothing proves nothing.
    grep -o '"/[^"]*"' "$work/files.log" | sort -u >"$out/opened-files.txt"
    (($(grep -c /usr/lib "$out/opened-files.txt") > 10)) || fail "the trace holds no file the gallery opened"
fi

# --- The steps, page by page.
if [[ $part != traced ]]; then
    start_gallery
    if in_part texts; then
        step="texts page"; expect page=0 labelFamily=Lato ringShown=0
        shot texts
        # Error.svg named relative to the control module, as the start-up window names it.
        where errorIcon && expect_colour "the error icon from the control module" "$((cx - 6))" "$cy" E60006 10
        line=$(echo "?" >&"${GALLERY[1]}"; next_line; echo "$line")
        [[ $line == *'textFamily="Lato"'* ]] && fail "the plain text took the window's font family"

        # A 20-pixel picture rendered for 40 pixels has a sharper edge than one stretched to 40.
        where sharpDisc && sharp=$(soft_pixels "$bx" "$((by + 20))" 40 1 0D1BB5)
        where stretchedDisc && stretched=$(soft_pixels "$bx" "$((by + 20))" 40 1 0D1BB5)
        echo "soft edge pixels across the disc: rendered $sharp, stretched $stretched"
        ((sharp <= 4 && sharp < stretched)) || fail "the scalable image's edge is not sharp ($sharp against $stretched)"
        where naturalDisc
        expect_colour "natural size: the picture in the corner" "$((bx + 10))" "$((by + 10))" 0D1BB5
        expect_colour "natural size: nothing beyond 20 pixels" "$((bx + 30))" "$((by + 30))" FFFFFF 0

        step="focus ring"
        for _ in $(seq 1 14); do
            echo "?" >&"${GALLERY[1]}"
            next_line
            [[ $line == *"ringShown=1"* ]] && break
            xdotool key Tab
        done
        expect ringShown=1
        where ringOwner && expect_colour "focus ring" "$((bx - 2))" "$cy" 0086F3
        shot focus-ring
    fi

    if in_part buttons; then
        step="buttons page"; click tabButtons; expect page=2
        away
        shot buttons
        where disabledPrimary && {
            expect_colour "disabled Primary fill" "$((bx + 6))" "$cy" 9EA4E1
            brightest=$(pixels "$((bx + 10))" "$((by + 10))" "$((bw - 20))" "$((bh - 20))" | sort | tail -1)
            [[ $brightest == FFFFFF ]] || fail "disabled Primary label is not white (brightest #$brightest)"
        }
        where disabledSecondary && {
            expect_colour "disabled Secondary fill" "$((bx + 6))" "$cy" FFFFFF
            expect_colour "disabled Secondary border" "$bx" "$cy" 9EA4E1 10
            expect_darkest "disabled Secondary label" "$((bx + 10))" "$((by + 10))" "$((bw - 20))" "$((bh - 20))" 9EA4E1 10
        }
        where disabledDefault && {
            label=$(pixels "$((bx + 4))" "$((by + 4))" "$((bw - 8))" "$((bh - 8))" | sort -u | tr '\n' ' ')
            [[ $label == "FFFFFF " ]] || fail "disabled Default: the label is not white on the faded fill ($label)"
        }
        where enabledPrimary && expect_colour "Primary fill" "$((bx + 6))" "$cy" 0D1BB5

        step="own colour after Default"
        where pinkButton && expect_colour "Primary over the set colour" "$((bx + 6))" "$cy" 0D1BB5
        click pinkButton
        expect pinkStyle=0
        away
        where pinkButton && expect_colour "the set colour once Default" "$((bx + 6))" "$cy" E843B5
        shot button-default-style

        step="icon buttons"
        where iconAutoHover && expect_colour "icon at rest" "$cx" "$cy" 0D1BB5
        where iconPlayHovered && expect_colour "icon with playHovered" "$cx" "$cy" 1420A3
        where iconAutoHover && act xdotool mousemove "$cx" "$cy"
        expect_colour "icon under the pointer" "$cx" "$cy" 1420A3
        shot icon-hovered
        where iconNoAutoHover && act xdotool mousemove "$cx" "$cy"
        expect_colour "icon under the pointer without autoHover" "$cx" "$cy" 0D1BB5
        where iconAutoHover && expect_colour "icon after the pointer left" "$cx" "$cy" 0D1BB5
        where framed && {
            # The 20-pixel icon in its 40-pixel frame: its green reaches 10 pixels in, no further.
            expect_colour "framed icon" "$((cx - 7))" "$cy" 00A525 10
            expect_colour "framed icon's margin" "$((bx + 7))" "$cy" FFFFFF 8
        }

        step="tab bars"
        where fitBar/scrollRight && fail "the fitting tab bar shows a scroll button"
        where fitBar/scrollLeft && fail "the fitting tab bar shows a scroll button"
        where overflowBar/scrollLeft && fail "the overflowing tab bar shows < at its first tab"
        where overflowBar/scrollRight || fail "the overflowing tab bar shows no >"
        for _ in 1 2 3 4 5 6 7; do
            where overflowBar/scrollRight || break
            act xdotool mousemove "$cx" "$cy" click 1
        done
        expect overflowCurrent=5
        where overflowBar/scrollRight && fail "> stays at the last tab"
        where overflowBar/scrollLeft || fail "no < at the last tab"
        away
        shot tabs-at-the-end
    fi

    if in_part dialogs; then
        step="dialogs page"; click tabDialogs; expect page=1
        away
        where expand && expect_darkest "enabled expander arrow" "$bx" "$by" 18 "$bh" 0D1BB5 12
        where expandDisabled && expect_darkest "disabled expander arrow" "$bx" "$by" 18 "$bh" D0CECE 8
        shot dialogs
        click expand
        expect expanded=1
        step="dialog"; click openConfirm; expect dialogOpen=1 dialogX=300 dialogWidth=401
        away
        expect boxOrder=OK,Apply,Cancel
        where confirmText && { ((bx == 330)) || fail "the dialog's content lies at x $bx, not 330"; }
        shot dialog
        # The keyboard walks the box: Right from OK passes the disabled Apply to Cancel, then stops.
        # Tab walks the dialog's buttons until OK has the focus.
        for _ in 1 2 3 4; do
            echo "?" >&"${GALLERY[1]}"
            next_line
            [[ $line == *" boxCurrent=0 "* ]] && break
            xdotool key Tab
        done
        expect boxCurrent=0
        key Right; expect boxCurrent=2
        xdotool key Right; expect boxCurrent=2
        key Left; expect boxCurrent=0
        shot dialog-keys
        click text:Cancel
        expect dialogOpen=0 dialogClicked=Cancel boxClicked=Cancel
        step="bare dialog"; click openBare; expect crossOpen=1
        away
        shot bare-dialog
        click close
        expect crossOpen=0
    fi

    if in_part inputs; then
        step="inputs page"; click tabInputs; expect page=3
        where erroneous && {
            expect_colour "error border" "$bx" "$cy" E60006
            expect_colour "error bubble" "$((bx + 20))" "$((by + bh + 7))" B80000 10
        }
        shot inputs
        step="ctrl+u"; where plain && act xdotool mousemove "$((bx + bw - 10))" "$cy" click 1
        xdotool key ctrl+u; expect 'fieldText="abc"'
        xdotool key ctrl+shift+u; expect 'fieldText="abc"'
        xdotool key u; expect 'fieldText="abcu"'

        step="bubble scrolled away"
        expect bubbleShown=1
        where erroneous && { hx=$((bx + 20)) hy=$((by + bh + 7)); }
        where flickable && { fx=$cx fy=$cy; }
        for _ in 1 2 3 4 5 6 7 8; do
            act xdotool mousemove "$fx" "$fy" click 5
            echo "?" >&"${GALLERY[1]}"; next_line
            [[ $line =~ scrolledY=([0-9.]+) ]] && (( ${BASH_REMATCH[1]%.*} >= 100 )) && break
        done
        expect bubbleShown=0
        screen_colour "$hx" "$hy" | grep -qi b80000 && fail "the bubble is still drawn below the field's place"
        shot bubble-scrolled-away
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            act xdotool mousemove "$fx" "$fy" click 4
            echo "?" >&"${GALLERY[1]}"; next_line
            [[ $line == *"scrolledY=0 "* ]] && break
        done
        expect bubbleShown=1
        expect_colour "the bubble back with its field" "$hx" "$hy" B80000 10

        step="password"; where password && act xdotool mousemove "$((bx + 40))" "$cy" click 1
        xdotool type --delay 50 secret
        expect passwordText=secret passwordShown=0 passwordMasked=1
        shot password-masked
        where password/eye && act xdotool mousemove "$cx" "$cy" click 1
        expect passwordShown=1 passwordMasked=0 eyeFocus=0
        shot password-shown
        key Tab; expect eyeFocus=1
        key space; expect passwordShown=0
        key space; expect passwordShown=1
        click togglePassword; expect passwordEnabled=0 passwordShown=0 passwordMasked=1
        away
        shot password-disabled
        click togglePassword; expect passwordEnabled=1 passwordShown=0

        step="search"; where search/clear && fail "the empty search field shows its clear button"
        where search && act xdotool mousemove "$cx" "$cy" click 1
        xdotool type --delay 50 abc
        expect 'searchText="abc"'
        shot search
        where search/clear || fail "no clear button with text"
        click search/clear
        expect 'searchText=""'
        where search/clear && fail "the clear button stayed"

        step="text area"; where area && act xdotool mousemove "$cx" "$cy" click 1
        xdotool key ctrl+End
        xdotool type --delay 50 abcdef
        expect areaLength=255 areaCursor=255
        click copyTen
        xdotool key ctrl+Home Right Right Right
        expect areaCursor=3
        xdotool key ctrl+v
        expect areaLength=255 areaCursor=3
        away
        shot text-area
    fi

    if in_part scrolling; then
        step="scrolling page"; click tabScrolling; expect page=4 barShown=0 rows=3
        away
        shot scrolling
        where focusArea && xdotool mousemove "$cx" "$cy" click 1
        expect areaFocus=1
        # Each step is animated: the state settles on the step's end. At the end the screen stays.
        for press in Down:50 Down:100 Up:50 Page_Down:410 Page_Down:600 Page_Down:600; do
            xdotool key "${press%%:*}"
            expect "areaY=${press#*:}"
        done
        shot scrolling-at-the-end
        where nearField && xdotool mousemove "$cx" "$cy" click 1
        expect nearFocus=1 formY=0
        xdotool key Tab; expect farFocus=1 formY=490
        shot scrolling-form-followed
        # A click on a field in view moves nothing.
        where farField && xdotool mousemove "$cx" "$cy" click 1
        expect farFocus=1 formY=490
        click addRows; expect rows=12 barShown=1
        away
        expect barShown=1
        shot scrolling-bar-shown
    fi

    if in_part feedback; then
        # The page's spinners keep the screen moving: steps wait on the gallery's state, shots are
        # taken at once.
        step="feedback page"; where tabFeedback && xdotool mousemove "$cx" "$cy" click 1
        expect page=5 toastCount=0
        where determinate && expect_colour "determinate fill" "$((bx + 50))" "$cy" 0D1BB5
        where determinate && expect_colour "determinate track" "$((bx + 200))" "$cy" F1F0F0
        where disabledBar && expect_colour "disabled fill" "$((bx + 50))" "$cy" 4C4C4C
        where disabledBar && expect_colour "disabled: no sweep past the value" "$((bx + 200))" "$cy" F1F0F0
        where stripes && {
            first=$(pixels "$bx" "$cy" "$bw" 1 | tr '\n' ' ')
            deadline=$((SECONDS + 20))
            while :; do
                now=$(pixels "$bx" "$cy" "$bw" 1 | tr '\n' ' ')
                [[ $now != "$first" || $SECONDS -ge $deadline ]] && break
                sleep 0.1
            done
            [[ $now != "$first" ]] || fail "the stripes do not move"
        }
        for name in warningToast errorToast busyToast; do
            where "$name" && xdotool mousemove "$cx" "$cy" click 1
        done
        expect toastCount=3
        sleep 0.5
        shot_now feedback
        # The newest, the busy toast, on top at the right edge of the view.
        expect newestType=4 newestAtTop=1 newestRight=1
        where toast1 && xdotool mousemove "$cx" "$cy" click 1
        expect toastCount=2
        where clearToasts && xdotool mousemove "$cx" "$cy" click 1
        expect toastCount=0
        where infoToast && xdotool mousemove "$cx" "$cy" click 1
        expect toastCount=1
        shot_now feedback-info-toast
        expect toastCount=0
    fi

    if in_part checks; then
        step="checks page"; click tabChecks; expect page=6 tristate=0
        away
        shot checks
        click tristate; expect tristate=1
        shot checks-partly
        click tristate; expect tristate=2
        where tristate && expect_darkest "checked box" "$bx" "$by" 24 "$bh" 0D1BB5 12
        click plainSwitch; expect switchOn=1
        where pair/field && act xdotool mousemove "$cx" "$cy" click 1
        xdotool key ctrl+a BackSpace
        xdotool type --delay 50 30
        xdotool key Tab
        expect pairValue=30 'pairText="30"'
        where pair/field && act xdotool mousemove "$cx" "$cy" click 1
        xdotool key ctrl+a BackSpace 5 Tab
        expect pairValue=10 'pairText="10"'
        # The wheel over the slider leaves it alone until it was clicked.
        where slider && xdotool mousemove "$cx" "$cy" click 5
        expect sliderValue=30
        away
        shot checks-after
    fi

    if in_part combos; then
        step="combos page"; click tabCombos; expect page=7 'multiText="No item selected"'
        away
        shot combos
        click plain; expect plainOpen=1
        shot combo-open
        key Escape; expect plainOpen=0
        click grouped; expect groupedOpen=1
        shot combo-groups
        key Escape; expect groupedOpen=0
        click multi; expect multiOpen=1
        click text:Updates
        expect 'multiText="1 item(s) selected"' multiOpen=1 completed=0 'selected="Updates"'
        shot combo-multiple
        key Escape; expect multiOpen=0 completed=1
    fi

    if in_part startupdialogs; then
        step="start-up dialogs page"; click tabStartupDialogs; expect page=8
        away
        shot startup-dialogs
        for kind in Portal:Corvane\ Management\ Portal\ details:406 Msc:MDOS\ Smart\ Client\ details:302 \
                    Drivers:Driver\ capture\ details:406 None:Enter\ credentials:400; do
            IFS=: read -r button title height <<<"$kind"
            step="credentials $button"; click "open$button"
            expect credentialsOpen=1 "credentialsTitle=\"$title\"" "credentialsHeight=$height"
            away
            shot "credentials-${button,,}"
            if [[ $button == Portal ]]; then
                # Neither Escape nor a click outside closes it.
                xdotool key Escape
                xdotool mousemove 20 680 click 1
                expect credentialsOpen=1
            fi
            if [[ $button == Drivers ]]; then
                click includeShareCredentialsCheckBox
                away
                shot credentials-drivers-without-share-user
                click text:OK
                expect credentialsOpen=0 submittedKeys=9 'submittedUser=""'
            else
                click text:Cancel
                expect credentialsOpen=0
            fi
        done
        step="requirements, dry run"; click openDryRun; expect requirementsOpen=1
        away
        shot requirements-dry-run
        click text:No; expect requirementsOpen=0 requirementsAnswer=rejected
        step="requirements, live run"; click openLiveRun; expect requirementsOpen=1
        where text:Yes && fail "the live run offers Yes"
        away
        shot requirements-live-run
        click text:OK; expect requirementsOpen=0 requirementsAnswer=accepted
        step="confirmation"; click openConfirmation; expect confirmOpen=1
        away
        shot confirmation
        click text:No; expect confirmOpen=0 confirmations=0
        click openConfirmation; expect confirmOpen=1
        click text:Yes; expect confirmOpen=0 confirmations=1
    fi

    if in_part issuereport; then
        step="issue report page"; click tabIssueReport; expect page=9
        away
        shot issue-report-header
        # The arrow takes its room and the row's spacing only where it is shown.
        line=$(echo "?" >&"${GALLERY[1]}"; next_line; echo "$line")
        [[ $line =~ plainWidth=([0-9]+)\ arrowWidth=([0-9]+)\ captionWidth=([0-9]+) ]] || fail "no header widths in: $line"
        ((BASH_REMATCH[1] == BASH_REMATCH[3])) || fail "the plain header button is ${BASH_REMATCH[1]} wide, its caption ${BASH_REMATCH[3]}"
        ((BASH_REMATCH[2] > BASH_REMATCH[1] + 4)) || fail "the arrow takes no room: ${BASH_REMATCH[2]} against ${BASH_REMATCH[1]}"
        where headerPlain && expect_colour "the header's blue around the button" "$((bx - 8))" "$cy" 0D1BB5
        where headerPlain && act xdotool mousemove "$cx" "$cy"
        shot issue-report-header-hovered
        step="issue report dialog"; click headerPlain
        expect issueOpen=1 headerClicks=1 issueLocked=0 'issueCounter="255/255 characters left"' 'issueDescription=""' saveEnabled=0 \
            pathErroneous=0
        away
        shot issue-report-opened
        where reportDescription && act xdotool mousemove "$cx" "$cy" click 1
        xdotool type --delay 30 "Drivers missing"
        expect 'issueCounter="240/255 characters left"' saveEnabled=1
        step="bare file name"; where reportPath && act xdotool mousemove "$cx" "$cy" click 1
        xdotool key ctrl+a
        xdotool type --delay 30 "report.xml"
        expect 'issuePath="report.xml"' pathErroneous=1 saveEnabled=0
        away
        where reportPath && expect_colour "the path's error border" "$bx" "$cy" E60006
        shot issue-report-bare-name
        step="network path"; where reportPath && act xdotool mousemove "$cx" "$cy" click 1
        xdotool key ctrl+a
        xdotool type --delay 30 '\\server\share\report.xml'
        expect pathErroneous=0 saveEnabled=1
        step="change"; where changeSaveLocationButton && act xdotool mousemove "$cx" "$cy"
        shot issue-report-change-hovered
        where changeSaveLocationButton && expect_darkest "the hovered link" "$bx" "$by" "$bw" "$bh" 1420A3 24
        click changeSaveLocationButton
        expect fileDialogOpen=1
        where fileNameTextField || fail "the file dialog shows no file name field"
        shot issue-report-file-dialog
        where fileNameTextField && act xdotool mousemove "$cx" "$cy" click 1
        xdotool key ctrl+a
        # The blank in the name is encoded in the dialog's URL.
        xdotool type --delay 30 "gallery report 1.xml"
        # Return ends the name's editing, which makes it the choice; Open takes it.
        xdotool key Return
        where fileNameTextField && click text:Open
        expect fileDialogOpen=0 "issuePath=\"$PWD/gallery report 1.xml\"" saveEnabled=1
        shot issue-report-path-chosen
        # Saving shows a busy spinner, which keeps the screen moving (soon or late, as the
        # machine's load has it): the steps wait on the gallery's state.
        step="saving"; where saveButton && xdotool mousemove "$cx" "$cy" click 1
        expect issueLocked=1 busyShown=1 formShown=0 saves=1 "lastSaved=[\"$PWD/gallery report 1.xml\",\"Drivers missing\"]"
        shot_now issue-report-busy
        echo "do-answer:NoSpace" >&"${GALLERY[1]}"; next_line
        [[ $line == "DONE answer:NoSpace" ]] || fail "the gallery did not answer: $line"
        expect resultOpen=1 'resultText="Report saving failed. Not enough free space to save the report."' issueLocked=1 busyShown=1
        shot_now issue-report-no-space
        step="unlocked"; click text:OK
        expect resultOpen=0 issueLocked=0 formShown=1 'issueDescription="Drivers missing"' "issuePath=\"$PWD/gallery report 1.xml\""
        away
        shot issue-report-unlocked
        step="saved"; where saveButton && xdotool mousemove "$cx" "$cy" click 1
        expect saves=2 issueLocked=1
        echo "do-answer:" >&"${GALLERY[1]}"; next_line
        expect issueOpen=0 successes=1 issueLocked=0
        # The closing form's shade takes clicks until it has faded.
        away
        step="escape and outside"; click headerPlain
        expect issueOpen=1 'issueDescription=""' saveEnabled=0
        xdotool mousemove 20 680 click 1
        expect issueOpen=1
        key Escape
        expect issueOpen=0
    fi

    quit_gallery
fi
end_steps
