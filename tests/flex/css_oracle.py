#!/usr/bin/env python3
"""Flex-panel layout cases and their boxes as headless chromium lays them out.

Writes every case as a flex-panel struct and as an HTML page whose CSS states
the flex panels' defaults (display:flex, flex-direction:column, explicit
grow/shrink/basis, border-box sizes, zero minimum sizes, align-content
flex-start, relative position), runs chromium once over the page and prints
one JSON array: per case its name, struct, the auto margins (pre-order node
index, edge) that the struct form cannot say, and the box of every node in
pre-order relative to its parent's border box. Exit status 77 when chromium
is not installed."""
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile


def n(**style):
    """A node struct; children go in `nodes`."""
    return dict(style)


def leaf(w=None, h=None, **style):
    s = dict(style)
    if w is not None:
        s['width'] = w
    if h is not None:
        s['height'] = h
    return s


CASES = []


def case(name, root):
    CASES.append((name, root))


# Directions and reverses.
for fd in ['row', 'row-reverse', 'column', 'column-reverse']:
    case('direction_' + fd, n(width=200, height=120, flexDirection=fd, padding=5,
                              nodes=[leaf(30, 20), leaf(40, 25, marginLeft=3, marginTop=4), leaf(20, 10)]))
# RTL.
for fd in ['row', 'row-reverse', 'column']:
    case('rtl_' + fd, n(width=200, height=100, direction='rtl', flexDirection=fd, paddingLeft=7, paddingRight=3,
                        alignItems='flex-start',
                        nodes=[leaf(30, 20, marginStart=5), leaf(40, 25), leaf(20, 10, marginEnd=4)]))
case('rtl_nested_ltr', n(width=150, height=60, direction='rtl', flexDirection='row',
                         nodes=[n(width=80, height=40, direction='ltr', flexDirection='row',
                                  nodes=[leaf(20, 10), leaf(20, 10)]), leaf(30, 30)]))
# Justify.
for j in ['flex-start', 'flex-end', 'center', 'space-between', 'space-around', 'space-evenly']:
    case('justify_' + j, n(width=230, height=50, flexDirection='row', justifyContent=j,
                           nodes=[leaf(30, 20), leaf(50, 20), leaf(20, 20)]))
    case('justify_overflow_' + j, n(width=80, height=50, flexDirection='row', justifyContent=j,
                                    nodes=[leaf(40, 20), leaf(50, 20)]))
# Align items and align-self.
for a in ['flex-start', 'flex-end', 'center', 'stretch']:
    case('align_items_' + a, n(width=120, height=80, flexDirection='row', alignItems=a,
                               nodes=[leaf(30, 20), leaf(30), leaf(30, 50, marginTop=6, marginBottom=2)]))
    case('align_items_column_' + a, n(width=120, height=80, alignItems=a,
                                      nodes=[leaf(30, 20), leaf(None, 15), leaf(40, 10, marginLeft=9)]))
case('align_self', n(width=150, height=90, flexDirection='row', alignItems='center',
                     nodes=[leaf(20, 20, alignSelf='flex-start'), leaf(20, 20, alignSelf='flex-end'),
                            leaf(20, None, alignSelf='stretch'), leaf(20, 20, alignSelf='auto'),
                            leaf(20, 20, alignSelf='center')]))
# Wrap with align-content.
for w in ['wrap', 'wrap-reverse']:
    for ac in ['flex-start', 'flex-end', 'center', 'stretch', 'space-between', 'space-around', 'space-evenly']:
        case('%s_%s' % (w.replace('-', '_'), ac), n(
            width=100, height=150, flexDirection='row', flexWrap=w, alignContent=ac,
            nodes=[leaf(40, 20), leaf(40, 30), leaf(40, 10), leaf(70), leaf(30, 25)]))
case('wrap_column', n(width=200, height=100, flexWrap='wrap', gapRow=5, gapColumn=7,
                      nodes=[leaf(30, 40), leaf(40, 40), leaf(20, 40), leaf(50, 30)]))
case('wrap_auto_height', n(width=100, flexDirection='row', flexWrap='wrap', gap=4,
                           nodes=[leaf(40, 20), leaf(40, 30), leaf(40, 10), leaf(90, 15)]))
# Percent sizes.
case('percent', n(width=200, height=100, flexDirection='row',
                  nodes=[leaf('50%', '25%'), leaf('25%', '100%', marginLeft='5%', paddingTop='10%'),
                         n(width='20%', height='50%', nodes=[leaf('50%', '50%')])]))
case('percent_auto_height_parent', n(width=200, nodes=[n(width='50%', nodes=[leaf('50%', 30)])]))
# Margins (auto too), paddings, borders, gaps.
case('margins_auto_main', n(width=200, height=50, flexDirection='row',
                            nodes=[leaf(30, 20, marginLeft='auto'), leaf(30, 20), leaf(30, 20, marginRight='auto')]))
case('margins_auto_cross', n(width=100, height=100, flexDirection='row',
                             nodes=[leaf(30, 20, marginTop='auto'), leaf(30, 20, marginTop='auto', marginBottom='auto'),
                                    leaf(30, 20, marginBottom='auto')]))
case('margins_auto_centre', n(width=100, height=100,
                              nodes=[leaf(30, 20, margin='auto')]))
case('margins_edges', n(width=200, height=100, flexDirection='row',
                        nodes=[leaf(30, 20, margin=5, marginLeft=10),
                               leaf(30, 20, marginHorizontal=6, marginVertical=3),
                               leaf(30, None, marginTop=7, marginBottom=9)]))
case('padding_border', n(width=150, height=100, flexDirection='row', padding=8, paddingLeft=12, border=3,
                         borderTop=6,
                         nodes=[leaf(30, 20, border=2, padding=3),
                                n(padding=10, border=1, nodes=[leaf(10, 10)])]))
case('gaps', n(width=200, height=100, flexDirection='row', gapColumn=10,
               nodes=[leaf(30, 20), leaf(30, 20), leaf(30, 20)]))
case('gap_all_column', n(width=100, gap=6, nodes=[leaf(None, 10), leaf(None, 20), leaf(None, 5)]))
# Min/max clamping.
case('min_max', n(width=300, height=100, flexDirection='row',
                  nodes=[leaf(None, 20, flexGrow=1, maxWidth=50), leaf(None, 20, flexGrow=1, minWidth=120),
                         leaf(None, 20, flexGrow=1), leaf(10, 200, maxHeight=60), leaf(10, 5, minHeight=30)]))
case('min_max_container', n(width=200, nodes=[n(flexDirection='row', minHeight=40, maxWidth=150,
                                                 nodes=[leaf(100, 10), leaf(100, 50, flexShrink=1)])]))
case('max_below_min', n(width=200, height=50, flexDirection='row', nodes=[leaf(100, 20, maxWidth=30, minWidth=60)]))
# Grow and shrink with bases.
case('grow', n(width=300, height=50, flexDirection='row',
               nodes=[leaf(None, 20, flexGrow=1), leaf(None, 20, flexGrow=2, flexBasis=30),
                      leaf(50, 20, flexGrow=0.5)]))
case('grow_fraction', n(width=200, height=50, flexDirection='row',
                        nodes=[leaf(None, 20, flexGrow=0.2, flexBasis=40), leaf(None, 20, flexGrow=0.3, flexBasis=60)]))
case('shrink', n(width=200, height=50, flexDirection='row',
                 nodes=[leaf(None, 20, flexShrink=1, flexBasis=150), leaf(None, 20, flexShrink=2, flexBasis=100),
                        leaf(60, 20)]))
case('shrink_min', n(width=100, height=50, flexDirection='row',
                     nodes=[leaf(None, 20, flexShrink=1, flexBasis=100, minWidth=80),
                            leaf(None, 20, flexShrink=1, flexBasis=100)]))
case('shrink_padding', n(width=100, height=50, flexDirection='row',
                         nodes=[leaf(None, 20, flexShrink=1, flexBasis=100, paddingLeft=40),
                                leaf(None, 20, flexShrink=1, flexBasis=100)]))
case('basis_percent', n(width=200, height=50, flexDirection='row',
                        nodes=[leaf(None, 20, flexBasis='25%'), leaf(None, 20, flexBasis='auto', width=30),
                               leaf(None, 20, flexGrow=1)]))
case('grow_column', n(width=100, height=200,
                      nodes=[leaf(None, 30), leaf(None, None, flexGrow=1), leaf(None, None, flexGrow=3)]))
case('nested_grow', n(width=300, height=100, flexDirection='row',
                      nodes=[n(flexGrow=1, nodes=[leaf(None, None, flexGrow=1), leaf(None, 20)]),
                             n(flexGrow=2, flexDirection='row', nodes=[leaf(25, 25), leaf(None, None, flexGrow=1)])]))
case('content_sized', n(width=300, height=100, flexDirection='row', alignItems='flex-start',
                        nodes=[n(padding=4, nodes=[leaf(40, 10), leaf(60, 10)]),
                               n(flexDirection='row', nodes=[leaf(20, 30), leaf(25, 15)])]))
# Absolute children with insets.
case('absolute', n(width=200, height=150, padding=10, border=2,
                   nodes=[leaf(50, 40, positionType='absolute', left=5, top=7),
                          leaf(50, 40, positionType='absolute', right=5, bottom=7),
                          leaf(None, None, positionType='absolute', left=10, right=20, top=30, bottom=40),
                          leaf('50%', '10%', positionType='absolute', left='10%', top='20%'),
                          leaf(30, 30, positionType='absolute', left=4, marginLeft=6, marginTop=3, top=1),
                          leaf(40, 20)]))
case('absolute_static_position', n(width=200, height=100, flexDirection='row', justifyContent='center',
                                   alignItems='flex-end',
                                   nodes=[leaf(40, 20, positionType='absolute'), leaf(30, 30)]))
case('relative_offsets', n(width=200, height=100, flexDirection='row',
                           nodes=[leaf(30, 30, left=10, top=5), leaf(30, 30, right=10, bottom=5), leaf(30, 30)]))
# Display none.
case('display_none', n(width=200, height=100, flexDirection='row', justifyContent='space-between',
                       nodes=[leaf(30, 30), leaf(50, 50, display='none', nodes=[leaf(10, 10)]), leaf(30, 30)]))

EDGE_KEYS = {'marginLeft': 'left', 'marginRight': 'right', 'marginTop': 'top', 'marginBottom': 'bottom',
             'margin': None}
STYLE_EDGES = ['Left', 'Top', 'Right', 'Bottom', 'Start', 'End', 'Horizontal', 'Vertical', '']


def px(v):
    if isinstance(v, str):
        return v
    return '%gpx' % v


def css_of(s):
    """The CSS of one node: the defaults, then its own style."""
    css = {'display': 'flex', 'flex-direction': 'column', 'flex-grow': '0', 'flex-shrink': '0',
           'flex-basis': 'auto', 'box-sizing': 'border-box', 'min-width': '0', 'min-height': '0',
           'align-content': 'flex-start', 'align-items': 'stretch', 'position': 'relative',
           'border-style': 'solid', 'border-width': '0', 'border-color': 'black', 'margin': '0', 'padding': '0'}
    lr = {'Left': 'left', 'Right': 'right', 'Top': 'top', 'Bottom': 'bottom', 'Start': 'inline-start',
          'End': 'inline-end'}
    order = lambda k: (0 if k in ('margin', 'padding', 'border') else 1 if 'Horizontal' in k or 'Vertical' in k else
                       2 if k.endswith(('Left', 'Right', 'Top', 'Bottom')) else 3)
    for key in sorted(s, key=order):
        v = s[key]
        if key in ('nodes', 'name'):
            continue
        for prop in ('margin', 'padding', 'border'):
            if key.startswith(prop) and key != 'borderWidth':
                suffix = key[len(prop):]
                target = prop if prop != 'border' else 'border'
                val = px(v)
                name = lambda side: ('%s-%s' % (target, side)) + ('-width' if prop == 'border' else '')
                if suffix == '':
                    css[prop + ('-width' if prop == 'border' else '')] = val
                elif suffix == 'Horizontal':
                    css[name('left')] = val
                    css[name('right')] = val
                elif suffix == 'Vertical':
                    css[name('top')] = val
                    css[name('bottom')] = val
                else:
                    css[name(lr[suffix])] = val
                break
        else:
            if key in ('width', 'height', 'left', 'right', 'top', 'bottom'):
                css[key] = px(v)
            elif key in ('minWidth', 'maxWidth', 'minHeight', 'maxHeight', 'flexBasis'):
                css[re.sub('([A-Z])', lambda m: '-' + m.group(1).lower(), key)] = px(v)
            elif key == 'flexGrow':
                css['flex-grow'] = str(v)
            elif key == 'flexShrink':
                css['flex-shrink'] = str(v)
            elif key == 'flexDirection':
                css['flex-direction'] = v
            elif key == 'flexWrap':
                css['flex-wrap'] = 'nowrap' if v == 'no-wrap' else v
            elif key in ('justifyContent', 'alignItems', 'alignSelf', 'alignContent'):
                css[re.sub('([A-Z])', lambda m: '-' + m.group(1).lower(), key)] = v
            elif key == 'positionType':
                css['position'] = v
            elif key == 'direction':
                css['direction'] = v
            elif key == 'display':
                css['display'] = 'none' if v == 'none' else 'flex'
            elif key == 'gapRow':
                css['row-gap'] = px(v)
            elif key == 'gapColumn':
                css['column-gap'] = px(v)
            elif key == 'gap':
                css['gap'] = px(v)
            else:
                raise ValueError('no CSS for ' + key)
    return ';'.join('%s:%s' % kv for kv in css.items())


def html_of(s):
    kids = ''.join(html_of(c) for c in s.get('nodes', []))
    return '<div style="%s">%s</div>' % (html.escape(css_of(s)), kids)


def strip_auto(s, autos, counter):
    """The struct without auto margins (recorded as (pre-order index, edge))."""
    index = counter[0]
    counter[0] += 1
    out = {}
    edges = {'marginLeft': [0], 'marginTop': [1], 'marginRight': [2], 'marginBottom': [3], 'margin': [8]}
    for k, v in s.items():
        if k in edges and v == 'auto':
            autos.extend([index, e] for e in edges[k])
        elif k == 'nodes':
            out[k] = [strip_auto(c, autos, counter) for c in v]
        else:
            out[k] = v
    return out


SCRIPT = """
<script>
const out = [];
for (const root of document.querySelectorAll('.case > div')) {
  const boxes = [];
  const walk = (el, parentRect) => {
    const r = el.getBoundingClientRect();
    boxes.push([r.left - parentRect.left, r.top - parentRect.top, r.width, r.height]);
    for (const c of el.children) walk(c, r);
  };
  walk(root, root.getBoundingClientRect());
  out.push(boxes);
}
document.body.setAttribute('data-boxes', JSON.stringify(out));
</script>"""


def main():
    chromium = shutil.which('chromium') or shutil.which('chromium-browser')
    if not chromium:
        print('chromium is not installed', file=sys.stderr)
        return 77
    body = ''.join('<div class="case" style="position:absolute;left:0;top:0">%s</div>' % html_of(root)
                   for _, root in CASES)
    page = '<!DOCTYPE html><html><body style="margin:0">%s%s</body></html>' % (body, SCRIPT)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'cases.html')
        with open(path, 'w') as f:
            f.write(page)
        dom = subprocess.run([chromium, '--headless', '--no-sandbox', '--disable-gpu', '--dump-dom',
                              '--user-data-dir=' + os.path.join(tmp, 'profile'), 'file://' + path],
                             capture_output=True, text=True, timeout=120).stdout
    m = re.search(r'data-boxes="([^"]*)"', dom)
    if not m:
        print('chromium reported no boxes', file=sys.stderr)
        return 1
    boxes = json.loads(html.unescape(m.group(1)))
    out = []
    for (name, root), b in zip(CASES, boxes):
        autos = []
        out.append({'name': name, 'struct': json.dumps(strip_auto(root, autos, [0])), 'autos': autos, 'boxes': b})
    json.dump(out, sys.stdout)
    return 0


if __name__ == '__main__':
    sys.exit(main())
