#!/usr/bin/env python3
"""The rooms' placement tables written out again, apart from the program.

Reads the JSON list of room records that tests/app/tavrin_layout_test.cpp
writes (room size, row heights, measured text widths, each control's
rectangle as the program left it), computes where every control belongs
from the inputs alone, and prints each disagreement. Exit status 1 when
there is one. The controls' own sizes (w, h of the buttons and fields, the
view menu's w and h) are inputs: their creators choose them.
"""
import json
import math
import sys

problems = []
seen = set()  # the sides of the thresholds the records reached


def near(a, b):
    # Instance positions are kept in single precision.
    return a is not None and b is not None and abs(a - b) <= 1e-5 * max(1.0, abs(b))


def expect(rec, what, got, want):
    if isinstance(want, str) or isinstance(got, str):
        if got != want:
            problems.append(f'{rec["label"]} {rec["room"]}: {what} is {got!r}, expected {want!r}')
    elif not near(got, want):
        problems.append(f'{rec["label"]} {rec["room"]}: {what} is {got}, expected {want}')


def clamp(v, lo, hi):
    return min(max(v, lo), hi)


def place(rec, name, **want):
    inst = rec.get(name)
    if inst is None:
        problems.append(f'{rec["label"]} {rec["room"]}: no {name}')
        return
    for key, value in want.items():
        expect(rec, f'{name}.{key}', inst.get(key), value)


def common(rec):
    """The frame shared by the calendar rooms and the dashboard."""
    rw, rh = rec['rw'], rec['rh']
    e, mid = rec['event_height_max'], rec['height_mid']
    T = rec['calendar_course_selector_show_room_width']
    show = rec['show']
    width = min(mid * 10, rw - 10) if show and rw < T else clamp(rw / 5, mid * 5, mid * 10)
    seen.add(('panel', 'over content' if show and rw < T else 'beside' if show else 'hidden'))
    expect(rec, 'side panel width', rec['ob_calendar_course_selector_width'], width)
    place(rec, 'menu', x=5, y=math.floor(e + 5))
    x = 5 if show else -width - 10
    w = width - 20 if rec['panel_bar'] is not None else width
    dashboard = rec['room'] == 'rm_dashboard'
    bottom = rh - e * 2 - 5 if dashboard else rh - e * 4 - 15
    y = e * 3 + 15
    place(rec, 'panel', w_max=width, w_min=width - 20, x=x, y=y, w=w, h=bottom - y - 10)
    x_start = 5 if rw < T or not show else width + 15
    expect(rec, 'x_start', rec['x_start'], x_start)
    if dashboard:
        place(rec, 'add_student', x=x, y=rh - e * 2 - 5, w=width)
    else:
        place(rec, 'add_course', x=x, y=rh - e * 4 - 15, w=width)
        place(rec, 'add_calendar', x=x, y=rh - e * 2 - 5, w=width)
        # A teacher's texts: long while they fit with a row to spare.
        word = rec['word']
        seen.add(('add text', width >= rec['add_course_long'] + e))
        place(rec, 'add_course', text=f'Add {word} Template' if width >= rec['add_course_long'] + e else f'Add {word}...')
        place(rec, 'add_calendar', text='Add Private Calendar' if width >= rec['add_calendar_long'] + e else 'Add Calendar...')
    if rec['panel_bar'] is not None:
        place(rec, 'panel_bar', x=x + w, y=y, h=bottom - y - 10)
    if rec['account'] is not None:
        place(rec, 'account', x=x - 5, y=e + 5, w=width + 5, dropdown_w=width + 5)
    if rec['picker'] is not None:
        p = rec['picker']
        want_x = rw if rw < rec['calendar_view_picker_show_room_width'] else rw - p['w'] - mid / 2
        seen.add(('view menu', rw >= rec['calendar_view_picker_show_room_width']))
        place(rec, 'picker', x=want_x, y=e + 5, h=e * 2)
    window_minimum(rec)
    return x_start


def window_minimum(rec):
    expect(rec, 'minimum width', rec['min_w'], math.floor(5 * rec['M']))
    expect(rec, 'minimum height', rec['min_h'], math.floor(3 * rec['M']))


def navigation(rec, x_start):
    menu = rec['menu']
    today_x = max(x_start - 5, menu['x'] + menu['w'] + 5)
    y = math.floor(rec['event_height_max'] + 5)
    place(rec, 'today_id', x=today_x, y=y)
    place(rec, 'back_id', x=today_x + rec['today_id']['w'], y=y)
    place(rec, 'forward_id', x=rec['back_id']['x'] + rec['back_id']['w'], y=y)


def days(rec):
    x_start = common(rec)
    navigation(rec, x_start)
    e, mid, rw, rh = rec['event_height_max'], rec['height_mid'], rec['rw'], rec['rh']
    p = rec['picker']
    d = rec['days']
    x = x_start - 5
    place(rec, 'days', x=x, w=rw - x - 20, h=mid + e * 3 + p['h_visual'])
    school, hours, due = rec['toggle_school_id'], rec['toggle_24_id'], rec['only_due_dates_id']
    forward, today = rec['forward_id'], rec['today_id']
    day = d['days'] == 1
    controls = rec['zoom'] + 5 + school['w'] + hours['w'] + 15 + due['w'] if day else due['w']
    one_row = p['x'] - (forward['x'] + forward['w'] + 5 + rec['title_bold']) > controls + 5
    header = p['h'] if one_row else p['h'] * 2 + 5
    seen.add(('days header', day, one_row))
    if day:
        if one_row:
            sx = forward['x'] + forward['w'] + rec['zoom'] + 5 + rec['days_title_bold'] + 10
            sy = today['y']
        else:
            sx, sy = x + rec['zoom'] + 10, today['y'] + p['h'] + 5
        place(rec, 'toggle_school_id', x=sx, y=sy)
        place(rec, 'toggle_24_id', x=sx + school['w'], y=sy)
        place(rec, 'only_due_dates_id', x=sx + school['w'] + hours['w'] + 15, y=math.floor(sy + (school['h'] - due['h']) / 2))
    elif one_row:
        place(rec, 'only_due_dates_id', x=forward['x'] + forward['w'] + rec['days_title_bold'] + 10,
              y=math.floor(today['y'] + (today['h'] - due['h']) / 2))
    else:
        place(rec, 'only_due_dates_id', x=x + 5, y=math.floor(today['y'] + (today['h'] - due['h']) / 2 + p['h'] + 5))
    expect(rec, 'general_header_height', rec['general_header_height'], header)
    y = header - e
    place(rec, 'days', y=y)
    dh = mid + e * 3 + p['h_visual']
    top = rec['top']
    place(rec, 'top', x=x, y=y + dh, w=rw - x - 20, day_w=(rw - x - 20) / top['days'])
    place(rec, 'top_bar', x=x + rw - x - 20, y=y + dh)
    by = y + dh + top['h'] + 1 + (e if day else 0)
    # (a window too short for the area keeps it one row high)
    bh = max(1, rh - by)
    place(rec, 'bottom', x=x, y=by, w=rw - x - 20, h=bh, day_w=(rw - x - 20) / rec['bottom']['days'])
    place(rec, 'bottom_bar', x=x + rw - x - 20, y=by, h=bh)


def month(rec):
    x_start = common(rec)
    navigation(rec, x_start)
    e, rw, rh = rec['event_height_max'], rec['rw'], rec['rh']
    header = e * 3
    y = e + header + 5 + rec['picker']['h_visual']
    h = max(0, rh - y)
    items = max(0, math.floor((h / 6 - e) / (rec['event_height_min'] + 2)))
    seen.add(('month items', items > 0))
    place(rec, 'month', header_h=header, x=x_start - 5, y=y, w=rw - (x_start - 5), h=h, items_max_shown=items)
    expect(rec, 'general_header_height', rec['general_header_height'], e * 2)


def year(rec):
    x_start = common(rec)
    navigation(rec, x_start)
    e, rw, rh, gap = rec['event_height_max'], rec['rw'], rec['rh'], rec['gap']
    p = rec['picker']
    x = x_start - 5
    w = rw - x
    ev, skew, courses = rec['toggle_event_count_id'], rec['toggle_skew_id'], rec['show_courses_id']
    forward, today = rec['forward_id'], rec['today_id']
    T = rec['heat'] + 5 + ev['w'] + skew['w'] + 15 + courses['w']
    F = p['x'] - (forward['x'] + forward['w'] + 5 + rec['year_bold'])
    seen.add(('year header', F > T))
    if F > T:
        header = p['h']
        ex, ey = forward['x'] + forward['w'] + rec['year_bold'] + rec['heat'] + 15, today['y']
    else:
        header = p['h'] * 2 + 5
        ex, ey = x_start + rec['heat_bold'] + 5, today['y'] + p['h'] + 5
    expect(rec, 'general_header_height', rec['general_header_height'], header)
    place(rec, 'toggle_event_count_id', x=ex, y=ey)
    place(rec, 'toggle_skew_id', x=ex + ev['w'], y=ey)
    place(rec, 'show_courses_id', x=ex + ev['w'] + skew['w'] + 15, y=math.floor(ey + (skew['h'] - courses['h']) / 2))
    y = math.floor(p['y'] + header + 5)
    h = rh - y
    place(rec, 'year', header_h=0, x=x, w=w, square_w=w / 4 - gap * 3 / 4, y=y, h=h,
          square_h=h / 3 - gap * 2 / 3 - e * 2)


def dashboard(rec):
    x_start = common(rec)
    e, mid, rw, rh = rec['event_height_max'], rec['height_mid'], rec['rw'], rec['rh']
    refresh_x = x_start if rec['show'] else x_start + e * 2 + 5
    row_y = math.floor(e + 5)
    place(rec, 'refresh', x=refresh_x, y=row_y)
    start = refresh_x + rec['refresh']['w'] + 5
    tabs = list(rec['tabs'])
    rows = 0
    while tabs:
        run, last = start, len(tabs) - 1
        for i, t in enumerate(tabs):
            run += t['w'] + 5
            if run >= rw:
                last = max(0, i - 1)
                break
        total = sum(t['w'] for t in tabs[:last + 1])
        gap = (rw - start - total) / (last + 2)
        xx = start + gap
        for t in tabs[:last + 1]:
            expect(rec, 'tab x', t['x'], math.floor(xx))
            expect(rec, 'tab y', t['y'], math.floor(row_y))
            xx += t['w'] + gap
        tabs = tabs[last + 1:]
        row_y += e * 2 + 5
        rows += 1
    s = rec['surface']
    px = x_start - 5
    header = s['header_h']
    py = math.floor(row_y + header)
    pw = math.floor(rw - px)
    version = s['version']
    seen.add(('tab rows', min(rows, 2)))
    if version == 'assignments':
        seen.add(('filters', 'stacked' if rw < e * 50 else 'column'))
    if version == 'today':
        run = px
        for b in rec['navigation']:
            expect(rec, 'navigation x', b['x'], run)
            expect(rec, 'navigation y', b['y'], py - header)
            run += b['w']
    elif version == 'assignments' and rw < e * 50:
        for i, b in enumerate(rec['filters']):
            expect(rec, 'filter x', b['x'], px + 5)
            expect(rec, 'filter y', b['y'], math.floor(row_y) + (b['h'] + 5) * i)
            expect(rec, 'filter w', b['w'], pw - 10)
        py = math.floor(row_y + header + (rec['filters'][0]['h'] + 5) * len(rec['filters']))
    elif version == 'assignments':
        pw = math.floor(rw - px - e * 10 - 10)
        for i, b in enumerate(rec['filters']):
            expect(rec, 'filter x', b['x'], px + pw + 5)
            expect(rec, 'filter y', b['y'], py + 5 + (b['h'] + 5) * i)
            expect(rec, 'filter w', b['w'], e * 10)
    ph = math.floor(rh - py)
    if rec['surface_bar'] is not None:
        pw -= 20
        place(rec, 'surface_bar', x=px + pw, y=py, h=ph)
    place(rec, 'surface', x=px, y=py, w=pw, h=ph)
    m = math.floor((mid - rec['info_icon']) / 2)
    place(rec, 'info', x=px + m, y=py - header + m)
    expect(rec, 'general_header_height', rec['general_header_height'], e * 2)


def login(rec):
    e, rw, rh = rec['event_height_max'], rec['rw'], rec['rh']
    lg = rec['login']
    radius, shift = lg['radius'], lg['h_offset']
    B = rh / 2 + shift - radius
    c = rec
    uy = math.floor(B + e * 4.5)
    place(rec, 'username_id', x=math.floor((rw - c['username_id']['w']) / 2), y=uy)
    pw = c['password_id']
    place(rec, 'password_id', x=math.floor((rw - pw['w'] - e - 5) / 2), y=math.floor(uy + e + 10))
    place(rec, 'password_info_id', x=pw['x'] + pw['w'] + 5, y=pw['y'])
    ly = math.floor(uy + e * 3 + 20)
    place(rec, 'login_id', x=math.floor(rw / 2 - c['login_id']['w'] - 2.5), y=ly)
    place(rec, 'new_id', x=math.floor(rw / 2 + 2.5), y=ly)
    place(rec, 'forgot_id', x=math.floor((rw - c['forgot_id']['w']) / 2), y=math.floor(ly + c['login_id']['h'] + 5))
    place(rec, 'first_name_id', x=(rw - c['first_name_id']['w']) / 2, y=B + e * 4)
    place(rec, 'last_name_id', x=(rw - c['last_name_id']['w']) / 2, y=B + e * 5.5)
    place(rec, 'password_repeat_id', x=(rw - c['password_repeat_id']['w']) / 2, y=B + e * 7)
    place(rec, 'create_id', x=math.floor((rw - c['create_id']['w']) / 2), y=ly)
    place(rec, 'login_instead_id', x=math.floor((rw - c['login_instead_id']['w']) / 2),
          y=math.floor(ly + c['create_id']['h'] + 5))
    place(rec, 'finish_id', x=(rw - c['finish_id']['w']) / 2, y=ly + e * 2)
    place(rec, 'login', center_x=math.floor(rw / 2), center_y=math.floor(rh / 2 + shift - e * 2.5 + 70))
    if rec['label'].endswith('scroll bar active'):
        place(rec, 'scrollbar_id', x=math.floor(rw / 2 + radius), y=math.ceil(rh / 2 - shift), h=e * 5)
        seen.add(('login scroll bar', 'placed'))
    elif rec['label'].endswith('deactivated again'):
        # Its place is the one the creator gave it: never this layout's.
        bar = rec['scrollbar_id']
        if bar is not None and near(bar['x'], math.floor(rw / 2 + radius)) and near(bar['y'], math.ceil(rh / 2 - shift)):
            problems.append(f'{rec["label"]}: the deactivated scroll bar was placed')
        seen.add(('login scroll bar', 'left'))
    window_minimum(rec)


ROOMS = {'rm_day_week': days, 'rm_month': month, 'rm_year': year, 'rm_dashboard': dashboard, 'rm_login': login}

with open(sys.argv[1]) as f:
    records = json.load(f)
for rec in records:
    # The icon toolbar's band at the room's bottom (its bar and bottom
    # line): the room's content is laid out above it.
    bar = rec.get('icon_bar')
    if bar is not None:
        place(rec, 'icon_bar', x=0, y=rec['rh'] - bar['h'] - 1)
        rec['rh'] -= bar['h'] + 1
    elif rec['room'] != 'rm_login':
        problems.append(f'{rec["label"]}: no icon toolbar')
    ROOMS[rec['room']](rec)
WANTED = {('panel', 'over content'), ('panel', 'beside'), ('panel', 'hidden'), ('add text', True), ('add text', False),
          ('view menu', True), ('view menu', False), ('days header', True, True), ('days header', True, False),
          ('days header', False, True), ('days header', False, False), ('month items', True), ('month items', False),
          ('year header', True), ('year header', False), ('tab rows', 1), ('tab rows', 2), ('filters', 'stacked'),
          ('filters', 'column'), ('login scroll bar', 'placed'), ('login scroll bar', 'left')}
for side in sorted(map(str, WANTED - seen)):
    problems.append(f'no record reached {side}')
for p in problems[:60]:
    print(p)
if problems:
    print(f'{len(problems)} disagreements in {len(records)} rooms')
sys.exit(1 if problems else 0)
